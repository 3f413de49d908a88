// What the conversion pass tells of a placement file as it converts it, in
// the file's terms, to one listener: the warning log and the picture are
// such listeners, and the pass knows no more of them. Each event is a
// struct, so that an event can grow a field without every listener
// changing; a listener overrides only the events it wants.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>

#include "formats.h"
#include "warning_texts.h"

// A side marker that opened a section, on line line_no.
struct section_start {
    side_kind side;
    unsigned long line_no;
};

// A number as the script writes it: "-" when negative, then the digits,
// and its value. X is negated on the bottom side as the floating-point
// value it is there, so that 0 becomes -0.
struct script_number {
    bool negative;
    std::string_view digits;
    double value;
};

// A record that gave a script line: X and Y as the script writes them, and
// the texts of its coordinates' warnings, "; " between them, or nothing.
struct placed_record {
    side_kind side;
    std::string_view reference;
    script_number x, y;
    unsigned long line_no;
    std::string_view warnings;
};

// A record left out for its reference; X and Y as the script would write
// them, when it has three fields (has_place).
struct left_out_record {
    side_kind side;
    std::string_view reference;
    bool has_place;
    script_number x, y;
    unsigned long line_no;
};

// A record that gave no script line, as it has fewer than three fields.
struct lineless_record {
    side_kind side;
    std::string_view reference;
    unsigned long line_no;
};

// Input that the file's rules convert otherwise than its author may have
// meant; line_no is the line of the placement file, 0 for the whole file.
// column is the 1-based byte of the line the warning is about, 0 for none.
struct placement_warning {
    warning_kind kind;
    unsigned long line_no;
    std::string_view text;
    std::size_t column = 0;
};

// The pass is done: how many records gave a script line, and how many of
// their coordinates had a fraction cut off.
struct pass_end {
    unsigned long placed;
    unsigned long fractions;
};

// Whether most coordinates placed had a fraction, as a file in millimetres
// or inches has: two coordinates a record placed, so that most of them is
// more than the records. The log's note and the picture's say so alike.
inline bool most_coordinates_had_fractions(const pass_end &end)
{
    return end.fractions > end.placed;
}

class pass_listener {
public:
    virtual ~pass_listener() = default;

    // Whether the listener is to hear of every record. When it is not,
    // the pass converts runs of usual records without a word, and tells
    // of the other records only; asked once a section.
    virtual bool wants_every_record() const { return false; }

    virtual void section_opened(const section_start &) {}
    virtual void record_placed(const placed_record &) {}
    virtual void record_left_out(const left_out_record &) {}
    virtual void record_gave_no_line(const lineless_record &) {}
    virtual void warning_found(const placement_warning &) {}
    virtual void pass_ended(const pass_end &) {}
};

// Tells each of its listeners every event, in the order given; a null
// listener is passed over.
class listener_fan_out final : public pass_listener {
public:
    listener_fan_out(std::initializer_list<pass_listener *> listeners);

    bool wants_every_record() const override;
    void section_opened(const section_start &event) override;
    void record_placed(const placed_record &event) override;
    void record_left_out(const left_out_record &event) override;
    void record_gave_no_line(const lineless_record &event) override;
    void warning_found(const placement_warning &event) override;
    void pass_ended(const pass_end &event) override;

private:
    std::vector<pass_listener *> listeners_;
};

// Tells its listener the warnings of a line in the order of their columns,
// one about no column (the file's end, told at its last line) after them:
// the pass finds some of a line's warnings only after others further
// along it (a NUL after its fields, a lone carriage return before them).
// It holds the line's warnings until another event or a warning of
// another line, so that its listener hears every event in the order the
// pass told it otherwise.
class warnings_in_column_order final : public pass_listener {
public:
    explicit warnings_in_column_order(pass_listener &listener) : listener_(listener) {}

    bool wants_every_record() const override;
    void section_opened(const section_start &event) override;
    void record_placed(const placed_record &event) override;
    void record_left_out(const left_out_record &event) override;
    void record_gave_no_line(const lineless_record &event) override;
    void warning_found(const placement_warning &event) override;
    void pass_ended(const pass_end &event) override;

private:
    struct held_warning {
        warning_kind kind;
        unsigned long line_no;
        std::string text;
        std::size_t column;
    };
    void tell_held();

    pass_listener &listener_;
    // The first held_count_ are the line's warnings, in the order told;
    // the rest keep their storage for the next line's.
    std::vector<held_warning> held_;
    std::size_t held_count_ = 0;
};
