// The fan-out listener: one pass heard by several listeners, each event
// told to each in turn.
#include "pass_listener.h"

#include <algorithm>

listener_fan_out::listener_fan_out(std::initializer_list<pass_listener *> listeners)
{
    for (pass_listener *listener : listeners)
        if (listener)
            listeners_.push_back(listener);
}

bool listener_fan_out::wants_every_record() const
{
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
