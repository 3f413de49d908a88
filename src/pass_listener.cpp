// The listeners that stand between the pass and the others: the fan-out,
// one pass heard by several listeners, each event told to each in turn;
// and the one that puts a line's warnings in column order.
#include "pass_listener.h"

#include <algorithm>
#include <cstdint>

// The fan-out passes an event on within the same call, to its listeners in the order they were
// given; null entries are dropped at construction, so the later loops need no check. The other
// listener copies warnings into a buffer and hands them on when a warning of another line or an
// event of another kind comes, before it forwards that event. The pass has to finish with
// pass_ended, or the last line's warnings stay in the buffer.
listener_fan_out::listener_fan_out(std::initializer_list<pass_listener *> listeners)
{
    for (pass_listener *listener : listeners)
        if (listener)
            listeners_.push_back(listener);
}

bool listener_fan_out::wants_every_record() const
{
    // One listener that wants every record is enough, and the others then hear those records too;
    // with no listeners the answer is false.
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [](const pass_listener *listener) { return listener->wants_every_record(); });
}

namespace {

template <typename Event>
void tell_each(const std::vector<pass_listener *> &listeners, void (pass_listener::*tell)(const Event &),
               const Event &event)
{
    for (pass_listener *listener : listeners)
        (listener->*tell)(event);
}

}  // namespace

void listener_fan_out::section_opened(const section_start &event)
{
    tell_each(listeners_, &pass_listener::section_opened, event);
}

void listener_fan_out::record_placed(const placed_record &event)
{
    tell_each(listeners_, &pass_listener::record_placed, event);
}

void listener_fan_out::record_left_out(const left_out_record &event)
{
    tell_each(listeners_, &pass_listener::record_left_out, event);
}

void listener_fan_out::record_gave_no_line(const lineless_record &event)
{
    tell_each(listeners_, &pass_listener::record_gave_no_line, event);
}

void listener_fan_out::warning_found(const placement_warning &event)
{
    tell_each(listeners_, &pass_listener::warning_found, event);
}

void listener_fan_out::pass_ended(const pass_end &event)
{
    tell_each(listeners_, &pass_listener::pass_ended, event);
}

bool warnings_in_column_order::wants_every_record() const
{
    return listener_.wants_every_record();
}

void warnings_in_column_order::tell_held()
{
    // Runs to held_count_, not held_.size(): the slots beyond it hold leftovers of earlier lines.
    for (std::size_t i = 0; i < held_count_; ++i) {
        const held_warning &w = held_[i];
        listener_.warning_found({w.kind, w.line_no, w.text, w.column});
    }
    held_count_ = 0;
}

void warnings_in_column_order::section_opened(const section_start &event)
{
    tell_held();
    listener_.section_opened(event);
}

void warnings_in_column_order::record_placed(const placed_record &event)
{
    tell_held();
    listener_.record_placed(event);
}

void warnings_in_column_order::record_left_out(const left_out_record &event)
{
    tell_held();
    listener_.record_left_out(event);
}

void warnings_in_column_order::record_gave_no_line(const lineless_record &event)
{
    tell_held();
    listener_.record_gave_no_line(event);
}

void warnings_in_column_order::warning_found(const placement_warning &event)
{
    // The held warnings are all of one line, so the first one's number speaks for them.
    if (held_count_ != 0 && held_[0].line_no != event.line_no)
        tell_held();
    // Grown before the reference below is taken, since growing can move the elements.
    if (held_count_ == held_.size())
        held_.emplace_back();
    held_warning &w = held_[held_count_];
    w.kind = event.kind;
    w.line_no = event.line_no;
    w.text.assign(event.text);  // into the storage an earlier line's warning left
    w.column = event.column;
    // Into its place: after every held one of its column or before, a
    // warning about no column after them all.
    auto order = [](std::size_t column) { return column == 0 ? SIZE_MAX : column; };
    std::size_t at = held_count_;
    // The strict comparison keeps warnings of equal column in the order they came. With columns 3,
    // 7, 0 held and 5 new, at goes from 3 to 1.
    while (at != 0 && order(held_[at - 1].column) > order(w.column))
        --at;
    // Brings the new warning from the end to its place and shifts the later ones up by one: 3, 7,
    // 0, 5 becomes 3, 5, 7, 0.
    std::rotate(held_.begin() + static_cast<std::ptrdiff_t>(at), held_.begin() + static_cast<std::ptrdiff_t>(held_count_),
                held_.begin() + static_cast<std::ptrdiff_t>(held_count_) + 1);
    ++held_count_;
}

void warnings_in_column_order::pass_ended(const pass_end &event)
{
    tell_held();
    listener_.pass_ended(event);
}
