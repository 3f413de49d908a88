// The conversion pass in memory: scripts and warnings of whole placement
// texts and of single records, for every build of the kernels, block size
// and line length, the warning log, the listeners and the reads of
// coordinates.
#include "convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "conversion_cases.h"
#include "coordinates.h"
#include "memory_pass.h"
#include "script_properties.h"

namespace {

using namespace conversion_cases;

// A file that cannot be opened gives an empty string here rather than an error, so callers have to
// check for one. Binary mode keeps the line ends as they are in the file, which a byte-for-byte
// comparison depends on.
std::string example_file(const char *name)
{
    std::ifstream in(std::string(ZIRK_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Conversion, TheWorkedExampleGivesItsScriptByteForByte)
{
    const std::string placement = example_file("board.ins"), expected = example_file("board.cmd");
    // A missing example reads as empty; stopping here reports that plainly instead of as a script
    // that differs.
    ASSERT_FALSE(placement.empty());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(convert_in_memory(placement).script, expected);

    // The same placement with each "\n" turned into "\r\n". The expected script stays as it was,
    // so the carriage returns may neither become part of a field nor reach the output.
    std::string with_crlf;
    for (char c : placement)
        with_crlf += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(convert_in_memory(with_crlf).script, expected);
}

// A case run with one build of the kernels, which the test is named for;
// a build the processor lacks is skipped.
template <typename Case>
class WithKernels : public ::testing::TestWithParam<std::tuple<Case, kernel_build>> {
protected:
    // A skip raised in SetUp keeps the test body from running, so kernels the processor has no
    // instructions for are not executed.
    void SetUp() override
    {
        if (!kernels().usable)
            GTEST_SKIP() << "the processor lacks what the " << kernels().kernels->name << " kernels are built for";
    }
    // The base class depends on Case, so GetParam is found only through this->.
    const Case &the_case() const { return std::get<0>(this->GetParam()); }
    const kernel_build &kernels() const { return std::get<1>(this->GetParam()); }
};

using PassCase = WithKernels<pass_case>;

// Every row of the pass's table and of its warnings', under every build of
// the kernels.
std::vector<pass_case> every_pass_case()
{
    // The two tables are joined into one list, so that a row made for its warnings also has its
    // script checked, and the other way round.
    std::vector<pass_case> rows(std::begin(pass_cases), std::end(pass_cases));
    rows.insert(rows.end(), std::begin(warning_cases), std::end(warning_cases));
    return rows;
}

TEST_P(PassCase, GivesItsScriptAndWarningsWhateverTheBlockSize)
{
    const pass_case &c = the_case();
    // Small blocks cut lines, fields and line ends at many different places: a size of 1 puts a
    // boundary after each byte, and 7 shifts the boundaries along the lines. The expected script
    // and warnings do not depend on the size, so state carried from one block to the next has to
    // be complete.
    for (std::size_t block_size : {1u, 2u, 7u, 4096u}) {
        memory_result result = convert_in_memory(c.placement, {.in_block_size = block_size,
                                                               .kernels = kernels().kernels});
        EXPECT_EQ(result.script, script_of(c.body)) << "block size " << block_size;
        EXPECT_EQ(result.warnings, c.warnings) << "block size " << block_size;
    }
}

TEST_P(PassCase, EveryLineThatReadsAsARecordIsConvertedOrTold)
{
    // An empty string means that nothing was missed; otherwise the returned text shows up in the
    // failure message.
    EXPECT_EQ(record_not_accounted_for(the_case().placement), "");
}

INSTANTIATE_TEST_SUITE_P(Conversion, PassCase,
                         ::testing::Combine(::testing::ValuesIn(every_pass_case()),
                                            ::testing::ValuesIn(kernel_builds())),
                         [](const auto &row) {
                             // GoogleTest needs distinct names within a suite. The same row occurs
                             // once for each build, so the name of the build is added to that of
                             // the case.
                             return case_name(std::get<0>(row.param).what) + "_" + kernel_name(std::get<1>(row.param));
                         });

using RecordCase = WithKernels<record_case>;

TEST_P(RecordCase, GivesItsScriptLineAndWarningsInShortAndLongLines)
{
    // Short and long lines take different ways through the pass; leading
    // spaces make a line long without changing its fields.
    const record_case &c = the_case();
    for (const std::string &lead : {std::string(), std::string(70, ' ')}) {
        const memory_result result = convert_in_memory(record_placement(c, lead), {.kernels = kernels().kernels});
        EXPECT_EQ(result.script, record_script(c)) << "lead " << lead.size();
        EXPECT_EQ(result.warnings,
                  columns_moved(c.warnings, [](unsigned long line) { return line == 2; }, lead.size()))
            << "lead " << lead.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, RecordCase,
                         ::testing::Combine(::testing::ValuesIn(record_cases), ::testing::ValuesIn(kernel_builds())),
                         [](const auto &row) {
                             return record_case_name(std::get<0>(row.param)) + "_" + kernel_name(std::get<1>(row.param));
                         });

TEST(WarningLog, PrintsTheFirstFewOfEachKindAndCountsTheRest)
{
    // Declared before the log, which holds a pointer to it, so that it outlives the log.
    std::vector<std::string> printed;
    // The lambda captures nothing and gets the vector back through the sink pointer. Each line is
    // copied into a string of its own, so nothing here relies on the view after the call.
    warning_log log("b.ins", [](void *sink, std::string_view line) {
        static_cast<std::vector<std::string> *>(sink)->emplace_back(line);
    }, &printed);
    for (unsigned long line = 1; line <= 25; ++line)
        log_warning(log, warning_kind::no_number, line, "no number");
    // A warning of another kind is still printed after the first kind has reached its limit, which
    // shows that the limit is kept per kind. Line number 0 stands for the file as a whole and
    // leaves the number out of the message.
    log_warning(log, warning_kind::no_records, 0, "nothing");
    log_summary(log);
    // Ten lines of the first kind, one of the second and the summary make 12.
    ASSERT_EQ(printed.size(), WARNINGS_SHOWN + 2);
    EXPECT_EQ(printed.front(), "b.ins:1: warning: no number");
    EXPECT_EQ(printed[WARNINGS_SHOWN - 1], "b.ins:10: warning: no number");
    EXPECT_EQ(printed[WARNINGS_SHOWN], "b.ins: warning: nothing");
    // The total counts what was found, not what was printed: 25 + 1 = 26, and 25 - 10 = 15 of the
    // first kind were held back.
    EXPECT_EQ(printed.back(), "b.ins: note: 26 warnings (coordinate fields that hold no number: 25, 15 not shown; "
                              "files that place nothing: 1)");
    EXPECT_EQ(warnings_found(log), 26u);
}

TEST(WarningLog, GivesColumnsAndANoteWhenMostCoordinatesHaveAFraction)
{
    // Three of the four coordinates have a fraction, so the note appears. A record with two such
    // fields gives one warning, placed at the column of X; if just Y is cut, the column is that of
    // Y. Digits are cut off rather than rounded, so -125.84 becomes -125.
    const memory_result metric = convert_in_memory("$SMD-TOP\nC1 81.205 -125.84\nC2 3 4.5\n$END\n", {.log = true});
    EXPECT_EQ(metric.log_lines,
              (std::vector<std::string>{
                  "f.ins:2:4: warning: X \"81.205\" and Y \"-125.84\" are read as 81 and -125",
                  "f.ins:3:6: warning: Y \"4.5\" is read as 4",
                  "f.ins: note: most coordinates have a fraction: the file looks like millimetres or inches with "
                  "decimals, and zirk reads whole numbers; export it in the unit the script expects (for example "
                  "micrometres)",
                  "f.ins: note: 2 warnings (coordinates read only up to where their number ends: 2)",
              }));
    // A fraction of zeros is exact: neither told nor counted toward the note.
    const memory_result exact =
        convert_in_memory("$SMD-TOP\nC1 126000.000 -2000.000\nC2 3.0 4.5\n$END\n", {.log = true});
    // 3.0 loses nothing and is not mentioned, so the column is that of 4.5. A single warning that
    // was shown gets no summary line after it.
    EXPECT_EQ(exact.log_lines, (std::vector<std::string>{
                                   "f.ins:3:8: warning: Y \"4.5\" is read as 4",
                               }));
    // Half of them is not most.
    const memory_result some = convert_in_memory("$SMD-TOP\nC1 81.205 -125\nC2 3 4\n$END\n", {.log = true});
    EXPECT_EQ(some.log_lines, (std::vector<std::string>{
                                  "f.ins:2:4: warning: X \"81.205\" is read as 81",
                              }));
}

TEST(Conversion, FieldsLongerThanTheirWidthAreReadWhole)
{
    constexpr std::size_t FIELD_MAX_CHARS = 15;  // the documented width of a record field
    const std::string ref(3 * FIELD_MAX_CHARS, 'R');
    // Thirty zeros come before the digits that count. A read that stopped after 15 characters
    // would see zeros alone and give 0 for both X and Y, instead of 1234 and -56.
    const std::string x = std::string(2 * FIELD_MAX_CHARS, '0') + "1234";
    const std::string y = std::string(FIELD_MAX_CHARS, '0').insert(0, 1, '-') + "56.000000000000000000";
    EXPECT_EQ(convert_in_memory("$SMD-TOP\n" + ref + " " + x + " " + y + "\n").script,
              script_of({"TOP", "B1 1234 -56 "}));
}

TEST(Conversion, OutputBlocksChangeNothing)
{
    // Records of every length up to the longest, so that blocks fill up
    // to each byte of their room.
    std::string placement = "$SMD-TOP\n";
    // X grows from one digit to the six of 199199, and every third round adds a record with the 11
    // characters of -2147483648. The largest product is 198 * 10000001 = 1980000198, which still
    // fits a signed 32-bit coordinate, so no value wraps.
    for (unsigned i = 0; i < 200; ++i) {
        placement += "C1 " + std::to_string(i * 1001) + " -" + std::to_string(i) + "\n";
        if (i % 3 == 0)
            placement += "C2 -2147483648 -" + std::to_string(i * 10000001) + "\n";
    }
    const std::string expected = convert_in_memory(placement).script;
    // RECORD_ROOM is the smallest block tried. Going through 48 sizes in a row moves the point
    // where a block is full byte by byte across the script lines; the result has to match the one
    // made with the default size.
    for (std::size_t out_block = RECORD_ROOM; out_block < RECORD_ROOM + 48; ++out_block)
        EXPECT_EQ(convert_in_memory(placement, {.out_block_size = out_block}).script, expected) << out_block;
    EXPECT_EQ(convert_in_memory(placement, {.out_block_size = 100}).script, expected);
}

TEST(Conversion, ReadErrorEndsThePassAndIsKept)
{
    // The first two lines take 9 + 7 = 16 bytes, which is four blocks of 4. The failure therefore
    // comes right after a complete C1 record: that one is converted, and C2 is not seen.
    memory_result result = convert_in_memory("$SMD-TOP\nC1 1 2\nC2 3 4\n", {.in_block_size = 4, .fail_after = 16});
    EXPECT_EQ(result.read_error, EIO);
    EXPECT_EQ(result.script, script_of({"TOP", "B1 1 2 "}));
}

TEST(Conversion, AStreamIsReadOnPastTheEndMarkerOnlyOverTheLinesReadAlready)
{
    // The lines end after bytes 9, 16, 21, 30, 37 and 44. The block sizes below are chosen from
    // these: 21 stops right behind "$END", and 43 lacks just the last line end.
    const std::string placement = "$SMD-TOP\nC1 1 2\n$END\n$SMD-TOP\nC2 3 4\nC3 5 6\n";
    const std::vector<std::string> both = {
        "3:1: a line beginning with \"$END\" ends the conversion here: the 2 records on lines 5-6 are not converted"};
    // Without the stream option the pass reads on past the end marker in further blocks to count
    // what is left. With it, both records are counted only because one block of 4096 already holds
    // the whole text.
    EXPECT_EQ(convert_in_memory(placement, {.in_block_size = 5}).warnings, both);
    EXPECT_EQ(convert_in_memory(placement, {.in_block_size = 4096, .stream = true}).warnings, both);
    // The block ends inside line 6, which may go on in the stream: only
    // line 5 is counted. And a block that ends at the end marker's line
    // end reads nothing on.
    EXPECT_EQ(convert_in_memory(placement, {.in_block_size = 43, .stream = true}).warnings,
              (std::vector<std::string>{"3:1: a line beginning with \"$END\" ends the conversion here: the record on "
                                        "line 5 is not converted"}));
    EXPECT_EQ(convert_in_memory(placement, {.in_block_size = 21, .stream = true}).warnings,
              std::vector<std::string>{});
    // The records behind the end marker matter to the warning alone; the script ends at "$END" in
    // either mode.
    for (bool stream : {false, true})
        EXPECT_EQ(convert_in_memory(placement, {.in_block_size = 21, .stream = stream}).script,
                  script_of({"TOP", "B1 1 2 "}));
}

TEST(Conversion, AReadErrorPastTheEndMarkerFailsNothing)
{
    memory_result result =
        convert_in_memory("$SMD-TOP\nC1 1 2\n$END\n$SMD-TOP\nC2 3 4\nC3 5 6\n", {.in_block_size = 4, .fail_after = 40});
    EXPECT_EQ(result.read_error, 0);
    EXPECT_EQ(result.script, script_of({"TOP", "B1 1 2 "}));
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"3:1: a line beginning with \"$END\" ends the conversion "
                                                         "here: the record on line 5 is not converted"}));
}

// Every event the pass tells, as text.
class event_list final : public pass_listener {
public:
    explicit event_list(bool every_record) : every_record_(every_record) {}

    // An answer of false allows the pass to leave out events for usual records; it does not
    // promise that none are told.
    bool wants_every_record() const override { return every_record_; }
    void section_opened(const section_start &e) override { add(e.line_no, "opened", e.side, ""); }
    void record_placed(const placed_record &e) override
    {
        add(e.line_no, "placed", e.side,
            std::string(e.reference) + " " + number(e.x) + " " + number(e.y) + (e.warnings.empty() ? "" : ": ") +
                std::string(e.warnings));
    }
    // A record can be left out without having coordinates, so X and Y are added only when
    // has_place says they are there.
    void record_left_out(const left_out_record &e) override
    {
        add(e.line_no, "left out", e.side,
            std::string(e.reference) + (e.has_place ? " " + number(e.x) + " " + number(e.y) : ""));
    }
    void record_gave_no_line(const lineless_record &e) override
    {
        add(e.line_no, "no line", e.side, std::string(e.reference));
    }
    // A warning event is written without a side, so it does not go through add.
    void warning_found(const placement_warning &e) override
    {
        events.push_back(std::to_string(e.line_no) + " warning " + std::string(e.text));
    }

    // Holds copies of the text, which can be compared after the pass has ended. Events are
    // appended and not cleared, so a listener used for two passes would hold those of both.
    std::vector<std::string> events;

private:
    // The sign is kept apart from the digits, so a negative zero prints as "-0", which an integer
    // could not show.
    static std::string number(const script_number &n) { return (n.negative ? "-" : "") + std::string(n.digits); }
    // A side other than SIDE_TOP is written as bottom. An empty rest leaves a space at the end, as
    // in "1 opened top ".
    void add(unsigned long line_no, const char *what, side_kind side, const std::string &rest)
    {
        events.push_back(std::to_string(line_no) + " " + what + (side == SIDE_TOP ? " top " : " bottom ") + rest);
    }
    bool every_record_;
};

// The script of the placement text, its events told to listener.
std::string script_telling(const std::string &placement, pass_listener &listener)
{
    return convert_in_memory(placement, {.listener = &listener}).script;
}

TEST(PassListener, HearsWhatThePassSeesInTheFilesTerms)
{
    const std::string placement =
        "$SMD-TOP\nC1 1000 2000\nU1 5 6\nR2 2500.4 -7\nQ3 7\n$SMD-BOTTOM\nC7 0 500\nC8 -2147483648 -0\nU9\n"
        "U10 0 1\n$SMD-TOP\n$END\n";
    event_list every(true);
    script_telling(placement, every);
    // On the bottom side the sign of X is turned round: 0 becomes -0, and -2147483648 becomes
    // 2147483648, one more than a signed 32-bit value can hold. A warning comes before the event
    // of its record. U9 has no coordinates but is left out without a warning, whereas Q3, also
    // short of fields, gets one and gives no line.
    EXPECT_EQ(every.events, (std::vector<std::string>{
                                "1 opened top ",
                                "2 placed top C1 1000 2000",
                                "3 left out top U1 5 6",
                                "4 warning X \"2500.4\" is read as 2500",
                                "4 placed top R2 2500 -7: X \"2500.4\" is read as 2500",
                                "5 warning record has fewer than three fields; no script line written",
                                "5 no line top Q3",
                                "6 opened bottom ",
                                "7 placed bottom C7 -0 500",
                                "8 placed bottom C8 2147483648 0",
                                "9 left out bottom U9",
                                "10 left out bottom U10 -0 1",
                                "11 warning \"$SMD-TOP\" on line 11 opens nothing here: the line that ends a "
                                "bottom section is looked at only for \"$END\"; its section would hold no record",
                            }));
}

TEST(PassListener, OneThatWantsNotEveryRecordHearsTheRestAndTheScriptIsTheSame)
{
    std::string placement = "$SMD-TOP\nC1 1.5 2\n";
    for (int i = 0; i < 1000; ++i)
        placement.append("R").append(std::to_string(i)).append(" ").append(std::to_string(i + 1)).append(" -5\n");
    placement += "Q1 7\n$SMD-BOTTOM\nC2 3 4\n$END\n";
    event_list every(true), some(false);
    const std::string every_script = script_telling(placement, every), some_script = script_telling(placement, some);
    EXPECT_EQ(some_script, every_script);
    // Takes the list by value, so the erasing works on a copy and the listener's own events stay
    // whole for the counts below.
    auto without_records = [](std::vector<std::string> events) {
        std::erase_if(events, [](const std::string &e) {
            return e.find(" placed ") != std::string::npos || e.find(" left out ") != std::string::npos;
        });
        return events;
    };
    EXPECT_EQ(without_records(some.events), without_records(every.events));
    // Two sections opened, 1000 R records placed, a warning and a placing for C1, a warning and a
    // missing line for Q1, and the placing of C2: 2 + 1000 + 2 + 2 + 1 = 1007.
    EXPECT_EQ(every.events.size(), 1007u);
    // A loose bound, because how many usual records are still told may vary; the five events that
    // are no placed or left out record have to be among them.
    EXPECT_LT(some.events.size(), 100u) << "the run of usual records told of them";
}

TEST(PassListener, TheFanOutTellsEachListenerAndWantsWhatAnyWants)
{
    const std::string placement = "$SMD-TOP\nC1 1 2\nU2 3 4\nC3 5\nC4 x 6\n";
    event_list alone(true), first(false), second(true);
    script_telling(placement, alone);
    // The null entry is passed over, so a caller can list a listener that may be absent.
    listener_fan_out both{&first, nullptr, &second};
    EXPECT_TRUE(both.wants_every_record());
    script_telling(placement, both);
    // The first listener asked for less but hears everything, because the second wants every
    // record and the fan-out passes on what it gets without choosing per listener.
    EXPECT_EQ(first.events, alone.events);
    EXPECT_EQ(second.events, alone.events);
    event_list neither(false);
    EXPECT_FALSE((listener_fan_out{&neither}).wants_every_record());
}

TEST(Coordinates, TheReadTellsAFractionCutOff)
{
    // A fraction counts only when digits stand on both sides of the point or comma: "7." and ".5"
    // do not have one. Zeros after a point are exact, but "5,000" is told as cut, since zeros
    // after a comma are not treated that way.
    const std::pair<std::string_view, bool> cases[] = {
        {"2500.4", true}, {" -12,5", true}, {"7.x", false}, {"7.", false}, {".5", false}, {"-.5", false},
        {"1x.5", false}, {"12", false}, {"126000.000", false}, {"-5.00\t", false}, {"1.0001", true}, {"5,000", true},
    };
    for (const auto &[field, fraction] : cases)
        EXPECT_EQ(read_coordinate(field).fraction, fraction) << field;
}

TEST(Coordinates, AFieldIsReadOnceIntoItsTextValueAndChange)
{
    struct coordinate_case {
        std::string field, text;
        coordinate_value value;
        coordinate_change change;
        bool usual;  // a sign or none and one to seven digits, which the usual read takes
    };
    // Values outside 32 bits wrap by 4294967296: 2147483648 becomes -2147483648, and -4294967297
    // becomes -1. A field without a number reads as 0. "2.00x" ends early in spite of its zero
    // fraction, because of the x behind it. The lowest value is written as -2147483647 - 1 because
    // 2147483648 does not fit an int.
    const coordinate_case cases[] = {
        {"1250", "1250", 1250, coordinate_change::none, true},
        {"-0", "0", 0, coordinate_change::none, true},
        {"+007", "7", 7, coordinate_change::none, true},
        {"-2147483648", "-2147483648", -2147483647 - 1, coordinate_change::none, false},
        {"2147483648", "-2147483648", -2147483647 - 1, coordinate_change::wraps, false},
        {"-4294967297", "-1", -1, coordinate_change::wraps, false},
        {"2500.4", "2500", 2500, coordinate_change::ends_early, false},
        {" \t12x", "12", 12, coordinate_change::ends_early, false},
        {"", "0", 0, coordinate_change::no_number, false},
        {"+-3", "0", 0, coordinate_change::no_number, false},
        {"126000.000", "126000", 126000, coordinate_change::none, false},
        {"-5.00\t", "-5", -5, coordinate_change::none, false},
        {"1.0001", "1", 1, coordinate_change::ends_early, false},
        {"5,000", "5", 5, coordinate_change::ends_early, false},
        {"2.00x", "2", 2, coordinate_change::ends_early, false},
    };
    for (const coordinate_case &c : cases) {
        // Padded, so that the usual read may look past the field.
        const std::string padded = c.field + std::string(16, ' ');
        // The view covers the field alone, while the 16 spaces behind it are readable memory of
        // padded, which has to live as long as the view.
        const std::string_view field(padded.data(), c.field.size());
        const coordinate read = read_coordinate(field);
        EXPECT_EQ(number_string(read.text), c.text) << c.field;
        EXPECT_EQ(read.value, c.value) << c.field;
        EXPECT_EQ(read.change, c.change) << c.field;
        coordinate usual;
        // The usual read has to refuse what it cannot take, such as the ten digits of 2147483648.
        // Its result is compared only when it accepts, and then has to match the full read in
        // text, value and change.
        ASSERT_EQ(read_usual_coordinate(field, usual), c.usual) << c.field;
        if (c.usual) {
            EXPECT_EQ(number_string(usual.text), c.text) << c.field;
            EXPECT_EQ(usual.value, c.value) << c.field;
            EXPECT_EQ(usual.change, c.change) << c.field;
        }
    }
}

}  // namespace
