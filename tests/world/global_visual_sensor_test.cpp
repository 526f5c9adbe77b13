/*
 * Feeds recorded server views and hand-written ones to the sensor and compares the ball, players,
 * team names and standard-error report with values obtained another way. Text reaches the sensor
 * through parseExact, which also collects the report, or through parseInto where a test captures
 * standard error around a whole loop. Recorded views come from readViews and are checked against a
 * plain string search of the same text, or against the same view rewritten in the older grammar.
 * The sensor keeps its ball and team names from one parse to the next, so tests share one sensor
 * where that carry-over matters and make a fresh one where a view must be judged alone.
 */
#include "vesk/world/global_visual_sensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/replay/capture_file.h"

namespace vesk {
namespace {

// readViews puts the slash between this directory and the file name.
std::string const DATA = VESK_TEST_DATA_DIR;

// Parses text from a buffer of exactly its size, so that the sanitizer build catches any read
// past the end.
void parseInto(GlobalVisualSensor& sensor, std::string const& text, double version,
               GameTime const& time) {
    // The extra byte holds the terminating NUL. A std::string may have spare capacity behind its
    // text, in which a read past the end would go unnoticed; this array has none. It is freed on
    // return, so what a test later asks of the sensor must not point into it.
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    sensor.parse(buffer.get(), version, time);
}

// The same, returning what the sensor wrote to standard error.
std::string parseExact(GlobalVisualSensor& sensor, std::string const& text, double version,
                       GameTime const& time = GameTime(12, 0)) {
    // GoogleTest allows one capture of standard error at a time, so a test that captures around
    // its own loop must call parseInto instead of this function.
    testing::internal::CaptureStderr();
    parseInto(sensor, text, version, time);
    return testing::internal::GetCapturedStderr();
}

// The report without its source line number, which moves with every edit of the unit.
std::string withoutLineNumber(std::string const& report) {
    // Turns "global_visual_sensor 42***ERROR***..." into "global_visual_sensor N***ERROR***...".
    // Just the first number is replaced, so a second report in the same text would keep its own
    // and fail the comparison. An empty report stays empty.
    std::string const unit = "global_visual_sensor ";
    if (report.compare(0, unit.size(), unit) != 0) return report;
    // Without at least one digit after the unit name, or with nothing after the digits, the report
    // is returned unchanged, so the failing comparison shows the real text.
    std::size_t const digits = report.find_first_not_of("0123456789", unit.size());
    if (digits == unit.size() || digits == std::string::npos) return report;
    return unit + "N" + report.substr(digits);
}

// Builds the expected report in the form that withoutLineNumber leaves. Kind 2 has no opening
// bracket but does have the closing one: errorLine(2, "") ends in "message(2) ]", errorLine(5,
// "x") in "message(5) [x]".
std::string errorLine(int kind, std::string const& rest) {
    return "global_visual_sensor N***ERROR*** invalide message(" + std::to_string(kind) + ") " +
           (kind == 2 ? "" : "[") + rest + "]\n";
}

// What a view shows of one player, read independently of the sensor: the tag's words and the
// numbers up to the entry's end.
struct Entry {
    // Holds the quotes too in the version-7 grammar, because the tag is split at blanks alone;
    // comparisons must therefore use "\"ALPHA\"" there and ALPHA for version 6.
    std::string name;
    int unum = 0;
    bool goalie = false;
    // In the order of the text, which differs between the grammars: velocity then angles in
    // version 7, angles then velocity in version 6.
    std::vector<double> numbers;
};

// Each blank-separated token adds one element, and strtod gives 0 for a token that is no number. A
// flag such as k therefore lengthens the list, which a check for exactly six numbers notices.
std::vector<double> numbersOf(std::string const& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) out.push_back(std::strtod(token.c_str(), nullptr));
    return out;
}

// Splits a view into its ball numbers and its player entries by plain string search.
bool readIndependently(std::string const& view, bool version7, std::vector<double>& ball,
                       std::vector<Entry>& players) {
    // The tags end in a blank, so the figures begin right after them. The short tags belong to
    // version 7 and later, the long ones to the older grammar.
    std::string const ball_tag = version7 ? "((b) " : "((ball) ";
    std::string const player_tag = version7 ? "((p " : "((player ";
    std::size_t at = view.find(ball_tag);
    if (at == std::string::npos) return false;
    at += ball_tag.size();
    // The ball entry has no inner parentheses after its tag, so the next closing one ends its
    // numbers. The search for players goes on from here, behind the ball.
    ball = numbersOf(view.substr(at, view.find(')', at) - at));
    while ((at = view.find(player_tag, at)) != std::string::npos) {
        at += player_tag.size();
        // The first closing parenthesis ends the tag and the second the entry: in ((p "A" 2) -35
        // -14 0.1 0.2 30 -10) they enclose "A" 2 and the six numbers. This relies on a complete
        // view and on names without parentheses.
        std::size_t const tag_end = view.find(')', at);
        std::size_t const entry_end = view.find(')', tag_end + 1);
        Entry e;
        std::istringstream tag(view.substr(at, tag_end - at));
        std::string mark;
        // When the tag ends after the number, the last extraction fails and leaves mark empty,
        // which makes the entry no goalie.
        tag >> e.name >> e.unum >> mark;
        e.goalie = mark == "goalie";
        e.numbers = numbersOf(view.substr(tag_end + 1, entry_end - tag_end - 1));
        players.push_back(e);
        at = entry_end;
    }
    return true;
}

// The version chooses the grammar the sensor reads, so it has to fit the protocol the file was
// recorded with.
struct Recording {
    char const* file;
    double version;
};

// A file added here has to meet what ParsesEveryRecordedView demands: more than 100 views, ALPHA
// on the left and BETA on the right, nobody pointing or tackling, and 22 players in each view
// after the kick-off. Recordings with kick flags have their own test, since an entry here must
// hold exactly six numbers.
Recording const RECORDINGS[] = {
    {"match-v9.4-realtime.cap", 9.4},
    {"match-v9.4-realtime.opponent-coach.cap", 9.4},
    {"match-v9.4-synch.cap", 9.4},
    {"match-v9.4-synch.opponent-coach.cap", 9.4},
    {"full-match-synch.cap.gz", 9.4},
    {"full-match-synch.opponent-coach.cap.gz", 9.4},
    {"compression.cap", 9.4},
    {"compression-levels.cap", 9.4},
    {"handshake-errors-commands.cap", 9.4},
    {"old-protocols-v7.cap", 7.0},
    {"old-protocols-v6.cap", 6.0},
};

struct RecordedView {
    std::string text;
    // Set from the first kick-off message of the recording on and not cleared again, even when
    // play stops later. Before it a view may show fewer than 22 players.
    bool after_kick_off;
};

std::vector<RecordedView> readViews(std::string const& file) {
    std::vector<CapturedDatagram> records;
    std::string error;
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one;
    // after a failure the loop runs over whatever records were read.
    EXPECT_TRUE(readCaptureFile(DATA + "/" + file, records, error)) << error;
    std::vector<RecordedView> views;
    bool kicked_off = false;
    for (CapturedDatagram const& d : records) {
        if (!d.from_server) continue;
        std::string const& t = d.text;
        // The blank after hear and the word referee tie the kick-off to a heard referee message,
        // so the same words in another kind of datagram do not count.
        if (t.compare(0, 6, "(hear ") == 0 && t.find(" referee kick_off_") != std::string::npos) {
            kicked_off = true;
        }
        // The lengths include the blank after the word, which keeps "(see " from matching
        // "(see_global ". A shorter text compares unequal, so no length check is needed. The
        // answer to a look command carries the same kind of view.
        if (t.compare(0, 12, "(see_global ") == 0 || t.compare(0, 5, "(see ") == 0 ||
            t.compare(0, 9, "(ok look ") == 0) {
            views.push_back({t, kicked_off});
        }
    }
    return views;
}

// Every view of every recording parses without a report into exactly what the view shows; after
// the kick-off every view has all 22 players.
TEST(GlobalVisualSensorTest, ParsesEveryRecordedView) {
    for (Recording const& rec : RECORDINGS) {
        std::vector<RecordedView> const views = readViews(rec.file);
        // Guards against a recording that yields few or no views, for which the loop below would
        // pass without checking anything.
        ASSERT_GT(views.size(), 100u) << rec.file;
        bool const version7 = rec.version >= 7.0;
        // One sensor reads the whole recording, as in a match, so anything wrongly left over from
        // an earlier view shows up in a later one.
        GlobalVisualSensor sensor;
        // Mismatches are gathered as text and just the first is kept with its view; otherwise one
        // fault could fail the test once for each of thousands of views.
        std::string first_fault;
        std::size_t full_views = 0;
        double fastest = 0.0;
        testing::internal::CaptureStderr();
        for (RecordedView const& view : views) {
            parseInto(sensor, view.text, rec.version, GameTime(1, 0));
            std::vector<double> ball;
            std::vector<Entry> entries;
            ASSERT_TRUE(readIndependently(view.text, version7, ball, entries)) << view.text;
            std::ostringstream fault;
            if (view.after_kick_off && sensor.players().size() != 22) fault << "not 22 players; ";
            if (sensor.players().size() != entries.size()) fault << "player count; ";
            // The size is tested first because the comparisons after it index four elements. The
            // figures are compared for exact equality, so a sensor that rounds differently from
            // strtod fails.
            if (ball.size() != 4 || sensor.ball().pos().x != ball[0] ||
                sensor.ball().pos().y != ball[1] || sensor.ball().vel().x != ball[2] ||
                sensor.ball().vel().y != ball[3]) {
                fault << "ball; ";
            }
            // Bounded by both lists, since a differing count has only been noted above and does
            // not end the check.
            for (std::size_t i = 0; i < entries.size() && i < sensor.players().size(); ++i) {
                GlobalPlayerObject const& p = sensor.players()[i];
                Entry const& e = entries[i];
                std::string const left_name = version7 ? "\"ALPHA\"" : "ALPHA";
                // Version-6 entries give the body and neck before the velocity.
                std::size_t const vel_at = version7 ? 2 : 4;
                // For the same player, version 7 gives -35 -14 0.1 0.2 30 -10, with velocity at
                // index 2 and angles at 4; version 6 gives -35 -14 30 -10 0.1 0.2, with the two
                // swapped.
                std::size_t const angle_at = version7 ? 4 : 2;
                // Again the size comes first to protect the indexing. The view gives the neck
                // relative to the body, so the face is their sum, passed through AngleDeg because
                // it can leave the range of one turn. A name other than ALPHA counts as the right
                // team.
                if (e.numbers.size() != 6 || p.unum() != e.unum || p.goalie() != e.goalie ||
                    p.side() != (e.name == left_name ? LEFT : RIGHT) || p.pos().x != e.numbers[0] ||
                    p.pos().y != e.numbers[1] || p.vel().x != e.numbers[vel_at] ||
                    p.vel().y != e.numbers[vel_at + 1] ||
                    p.body().degree() != AngleDeg(e.numbers[angle_at]).degree() ||
                    p.face().degree() !=
                        AngleDeg(e.numbers[angle_at] + e.numbers[angle_at + 1]).degree() ||
                    p.isPointing() || p.isTackling()) {
                    fault << "player " << i << "; ";
                }
                fastest = std::max(fastest, p.vel().r());
            }
            if (sensor.players().size() == 22) ++full_views;
            if (first_fault.empty() && !fault.str().empty()) {
                first_fault = fault.str() + " in " + view.text;
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << rec.file;
        EXPECT_EQ(first_fault, "") << rec.file;
        // More than half of the views must be full ones, so that the player comparison is known to
        // have covered both teams.
        EXPECT_GT(full_views, views.size() / 2) << rec.file;
        // No player of these matches runs faster than about 0.5 per cycle: velocities were not
        // confused with body angles.
        EXPECT_LT(fastest, 1.0) << rec.file;
        // Read after the last view and expected without quotes, though the version-7 views show
        // the names quoted.
        EXPECT_EQ(sensor.teamNameLeft(), "ALPHA") << rec.file;
        EXPECT_EQ(sensor.teamNameRight(), "BETA") << rec.file;
    }
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string const& from, std::string const& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Rewrites a version-7 view in the version-6 grammar: other tags, unquoted names, no goalie
// mark, and the body and neck angles before the velocity.
std::string toVersion6(std::string const& view) {
    std::string out = view;
    replaceAll(out, "(see_global ", "(see ");
    replaceAll(out, "((g ", "((goal ");
    replaceAll(out, "((b)", "((ball)");
    // Must come before the loop below, which copies everything between the closing quote and the
    // numbers as it stands and would carry the mark along.
    replaceAll(out, " goalie)", ")");
    std::string const tag = "((p \"";
    // Turns ((p "A" 2) -35 -14 0.1 0.2 30 -10) into ((player A 2) -35 -14 30 -10 0.1 0.2). The
    // copied pieces are the name between the quotes, then the uniform number with the parenthesis
    // and blank behind it, then the six numbers in their new order.
    for (std::size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at)) {
        std::size_t const quote = out.find('"', at + tag.size());
        std::size_t const numbers = out.find(") ", quote) + 2;
        std::size_t const entry_end = out.find(')', numbers);
        std::istringstream in(out.substr(numbers, entry_end - numbers));
        // The numbers are moved as text, not converted, so both grammars hold the same digits and
        // the results can be compared exactly. Words after the sixth are dropped.
        std::string n[6];
        for (std::string& x : n) in >> x;
        std::string const entry = "((player " +
                                  out.substr(at + tag.size(), quote - at - tag.size()) +
                                  out.substr(quote + 1, numbers - quote - 1) + n[0] + " " + n[1] +
                                  " " + n[4] + " " + n[5] + " " + n[2] + " " + n[3];
        // The closing parenthesis at entry_end stays in place and ends the new entry too.
        out.replace(at, entry_end - at, entry);
        at += entry.size();
    }
    return out;
}

// Leaves out the goalie mark, which the grammars do not share, and the time, which the caller
// sets. The count is asserted because the loop indexes both lists; that assertion leaves this
// function, not the calling test.
void expectSameObjects(GlobalVisualSensor const& a, GlobalVisualSensor const& b,
                       std::string const& what) {
    EXPECT_EQ(a.ball().pos().x, b.ball().pos().x) << what;
    EXPECT_EQ(a.ball().pos().y, b.ball().pos().y) << what;
    EXPECT_EQ(a.ball().vel().x, b.ball().vel().x) << what;
    EXPECT_EQ(a.ball().vel().y, b.ball().vel().y) << what;
    ASSERT_EQ(a.players().size(), b.players().size()) << what;
    for (std::size_t i = 0; i < a.players().size(); ++i) {
        GlobalPlayerObject const& p = a.players()[i];
        GlobalPlayerObject const& q = b.players()[i];
        EXPECT_EQ(p.side(), q.side()) << what << " player " << i;
        EXPECT_EQ(p.unum(), q.unum()) << what << " player " << i;
        EXPECT_EQ(p.pos().x, q.pos().x) << what << " player " << i;
        EXPECT_EQ(p.pos().y, q.pos().y) << what << " player " << i;
        EXPECT_EQ(p.vel().x, q.vel().x) << what << " player " << i;
        EXPECT_EQ(p.vel().y, q.vel().y) << what << " player " << i;
        EXPECT_EQ(p.body().degree(), q.body().degree()) << what << " player " << i;
        EXPECT_EQ(p.face().degree(), q.face().degree()) << what << " player " << i;
    }
    EXPECT_EQ(a.teamNameLeft(), b.teamNameLeft()) << what;
    EXPECT_EQ(a.teamNameRight(), b.teamNameRight()) << what;
}

// The version-6 grammar has no goalie mark; everything else must agree.
TEST(GlobalVisualSensorTest, BothGrammarsGiveTheSameObjects) {
    // The first view of each old-protocol recording shows the same situation.
    std::vector<RecordedView> const v6 = readViews("old-protocols-v6.cap");
    std::vector<RecordedView> const v7 = readViews("old-protocols-v7.cap");
    GlobalVisualSensor from6;
    GlobalVisualSensor from7;
    EXPECT_EQ(parseExact(from6, v6.front().text, 6.0), "");
    EXPECT_EQ(parseExact(from7, v7.front().text, 7.0), "");
    EXPECT_EQ(from7.players().size(), 11u);
    expectSameObjects(from6, from7, "first recorded views");
    // expectSameObjects does not look at the goalie, so the one expected difference is checked
    // here: the version-7 view marks its first player and the version-6 view does not.
    EXPECT_TRUE(from7.players()[0].goalie());
    EXPECT_FALSE(from6.players()[0].goalie());

    // Views in play, rewritten in the older grammar.
    std::vector<RecordedView> const match = readViews("match-v9.4-realtime.cap");
    int compared = 0;
    // Takes every 37th view as a sample spread over the match. The counter at the end makes sure
    // that enough of them lay after the kick-off.
    for (std::size_t i = 0; i < match.size(); i += 37) {
        if (!match[i].after_kick_off) continue;
        // Fresh sensors for each view, so that the team names compared come from this view and not
        // from an earlier one.
        GlobalVisualSensor new_grammar;
        GlobalVisualSensor old_grammar;
        EXPECT_EQ(parseExact(new_grammar, match[i].text, 9.4), "");
        EXPECT_EQ(parseExact(old_grammar, toVersion6(match[i].text), 6.0), "");
        ASSERT_EQ(new_grammar.players().size(), 22u);
        expectSameObjects(old_grammar, new_grammar, match[i].text);
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

// These pieces are joined directly, so each ends in a blank, except B1, which usually stands last;
// a test that puts something after B1 has to add the blank itself.
std::string const GOALS = "((g r) 52.5 0) ((g l) -52.5 0) ";
std::string const BALL = "((b) 1 2 0.5 -0.5) ";
// Body 10 and neck 20 make a face angle of 30; for A2 below, 30 and -10 make 20. The printing test
// relies on both.
std::string const A1 = "((p \"A\" 1 goalie) -49 0 0 0 10 20) ";
std::string const A2 = "((p \"A\" 2) -35 -14 0.1 0.2 30 -10) ";
std::string const B1 = "((p \"B\" 1 goalie) 49 0 0 0 180 0)";

std::string view7(std::string const& players) {
    return "(see_global 12 " + GOALS + BALL + players + ")";
}

TEST(GlobalVisualSensorTest, MalformedViewsAreReportedAndKeepWhatWasRead) {
    // The report's kind tells how far the reading got. Kind 2 means no usable ball, so no players
    // or names. With 3 the entry's tag did not read, and its team name is not taken. With 4 a
    // third team appeared, and with 5 the tag was read but not the numbers: "five numbers" expects
    // the name B although its player is not kept. The quoted rest starts at the fault, so A2
    // behind a third team appears in the report and not among the 2 players.
    struct Case {
        char const* what;
        std::string text;
        // "version 7 read as 6.9" and "version 6 read as 7" pin the change of grammar to exactly
        // 7.0; on the wrong side the ball tag is not recognised, which gives kind 2.
        double version;
        std::string report;  // without the line number
        std::size_t players;
        char const* left;
        char const* right;
    } const cases[] = {
        {"well formed", view7(A1 + A2 + B1), 9.4, "", 3, "A", "B"},
        {"no players", view7(""), 9.4, "", 0, "", ""},
        {"third team", view7(A1 + B1 + " ((p \"C\" 3) 0 0 0 0 0 0) " + A2), 9.4,
         errorLine(4, "((p \"C\" 3) 0 0 0 0 0 0) " + A2 + ")"), 2, "A", "B"},
        {"no uniform number", view7(A1 + "((p \"B\" goalie) 1 2 3 4 5 6) " + A2), 9.4,
         errorLine(3, "((p \"B\" goalie) 1 2 3 4 5 6) " + A2 + ")"), 1, "A", ""},
        {"not a player", view7(A1 + "((f c) 0 0) " + A2), 9.4,
         errorLine(3, "((f c) 0 0) " + A2 + ")"), 1, "A", ""},
        {"five numbers", view7(A1 + "((p \"B\" 1) 49 0 0 0 180) " + A2), 9.4,
         errorLine(5, " 49 0 0 0 180) " + A2 + ")"), 1, "A", "B"},
        {"letters for numbers", view7(A1 + A2 + "((p \"B\" 1) 49 0 x 0 180 0)"), 9.4,
         errorLine(5, " 49 0 x 0 180 0))"), 2, "A", "B"},
        {"no ball", "(see_global 12 " + GOALS + A1 + ")", 9.4, errorLine(2, " " + A1 + ")"), 0, "",
         ""},
        {"three ball numbers", "(see_global 12 " + GOALS + "((b) 1 2 3) " + A1 + ")", 9.4,
         errorLine(2, " ((b) 1 2 3) " + A1 + ")"), 0, "", ""},
        {"empty", "", 9.4, errorLine(2, ""), 0, "", ""},
        {"no blank", "(see_global", 9.4, errorLine(2, ""), 0, "", ""},
        {"cut after the goals", "(see_global 12 " + GOALS, 9.4, errorLine(2, " "), 0, "", ""},
        {"cut in a name", "(see_global 12 " + GOALS + BALL + "((p \"A", 9.4,
         errorLine(3, "((p \"A"), 0, "", ""},
        {"cut in a goalie mark", "(see_global 12 " + GOALS + BALL + A2 + "((p \"A\" 1 go", 9.4,
         errorLine(5, ""), 1, "A", ""},
        {"cut after a tag", "(see_global 12 " + GOALS + BALL + "((p \"A\" 1)", 9.4,
         errorLine(5, ""), 0, "A", ""},
        {"version 7 read as 6.9", view7(A1), 6.9, errorLine(2, " " + BALL + A1 + ")"), 0, "", ""},
        {"version 6 read as 7", "(see 12 ((goal r) 52.5 0) ((goal l) -52.5 0) ((ball) 1 2 0 0))",
         7.0, errorLine(2, " ((ball) 1 2 0 0))"), 0, "", ""},
        {"version 6",
         "(see 3 ((goal r) 52.5 0) ((goal l) -52.5 0) ((ball) 1 2 0 0) "
         "((player A 1) 1 1 90 0 0.5 0) ((player B 1) 2 2 0 0 0 0))",
         6.0, "", 2, "A", "B"},
        {"look answer", "(ok look 0 " + GOALS + BALL + A1 + ")", 9.4, "", 1, "A", ""},
    };
    for (auto const& c : cases) {
        // A new sensor for each case, so an empty expected name means that this view set none.
        GlobalVisualSensor sensor;
        std::string const report = parseExact(sensor, c.text, c.version, GameTime(77, 3));
        EXPECT_EQ(withoutLineNumber(report), c.report) << c.what;
        EXPECT_EQ(sensor.players().size(), c.players) << c.what;
        EXPECT_EQ(sensor.teamNameLeft(), c.left) << c.what;
        EXPECT_EQ(sensor.teamNameRight(), c.right) << c.what;
        // The time is taken over even when the view fails at once, as with the empty text.
        EXPECT_EQ(sensor.time(), GameTime(77, 3)) << c.what;
    }
}

// Four numbers make the ball, whatever stands between the fourth and the entry's closing
// parenthesis; the players and the team names after it are read as in any view.
TEST(GlobalVisualSensorTest, ABallOfFourNumbersIsKeptWhateverFollowsThem) {
    struct Case {
        std::string ball;
        double version;
    } const cases[] = {
        {"((b) 1 2 0.5 -0.5 ) ", 9.4},      // a blank
        {"((b) 1 2 0.5 -0.5\t) ", 9.4},     // a tab
        {"((b) 1 2 0.5 -0.5 7) ", 9.4},     // a fifth number
        {"((b) 1 2 0.5 -0.5 x y) ", 9.4},   // words
        {"((ball) 1 2 0.5 -0.5 7) ", 6.0},  // the older grammar
    };
    for (auto const& c : cases) {
        // The version-6 entries have their angles before the velocity, so both versions describe
        // the same three players.
        std::string const players = c.version >= 7.0 ? A1 + A2 + B1
                                                     : "((player A 1) -49 0 0 0 10 20) "
                                                       "((player A 2) -35 -14 30 -10 0.1 0.2) "
                                                       "((player B 1) 49 0 180 0 0 0)";
        std::string const goals =
            c.version >= 7.0 ? GOALS : std::string("((goal r) 52.5 0) ((goal l) -52.5 0) ");
        GlobalVisualSensor sensor;
        // The version-6 case keeps the see_global head as well; the tags after it decide whether
        // the view can be read, and no report is expected.
        EXPECT_EQ(parseExact(sensor, "(see_global 12 " + goals + c.ball + players + ")", c.version),
                  "")
            << c.ball;
        EXPECT_EQ(sensor.ball().pos().x, 1.0) << c.ball;
        EXPECT_EQ(sensor.ball().pos().y, 2.0) << c.ball;
        EXPECT_EQ(sensor.ball().vel().x, 0.5) << c.ball;
        EXPECT_EQ(sensor.ball().vel().y, -0.5) << c.ball;
        // All three players must be found, which shows that the extra text was skipped up to the
        // ball's own parenthesis and not taken for the start of the next entry.
        EXPECT_EQ(sensor.players().size(), 3u) << c.ball;
        EXPECT_EQ(sensor.teamNameLeft(), "A") << c.ball;
        EXPECT_EQ(sensor.teamNameRight(), "B") << c.ball;
    }
}

TEST(GlobalVisualSensorTest, ReportNamesTheUnitAndTheLine) {
    GlobalVisualSensor sensor;
    std::string const report = parseExact(sensor, "(see_global 1 x)", 9.4);
    std::string const unit = "global_visual_sensor ";
    // Asserted, because the checks below index the report right behind the unit name.
    ASSERT_EQ(report.compare(0, unit.size(), unit), 0) << report;
    std::size_t const digits = report.find_first_not_of("0123456789", unit.size());
    // At least one digit has to follow the unit name, and the first may not be a zero. The other
    // tests replace the number by N or ignore it, so its form is checked here.
    EXPECT_GT(digits, unit.size()) << report;
    EXPECT_NE(report[unit.size()], '0') << report;
    EXPECT_EQ(report.substr(digits), "***ERROR*** invalide message(2) ]\n");
}

TEST(GlobalVisualSensorTest, ReadsTheBallAndPlayersOfAView) {
    GlobalVisualSensor sensor;
    // Read as exactly 7.0, the lowest version that has the short tags.
    ASSERT_EQ(
        parseExact(sensor, view7(A1 + A2 + "((p \"B\" 11) 2.23193e-09 -1e-5 -0.3 0.4 -170 -20)"),
                   7.0, GameTime(5, 1)),
        "");
    EXPECT_EQ(sensor.ball().pos().x, 1.0);
    EXPECT_EQ(sensor.ball().pos().y, 2.0);
    EXPECT_EQ(sensor.ball().vel().x, 0.5);
    EXPECT_EQ(sensor.ball().vel().y, -0.5);
    ASSERT_EQ(sensor.players().size(), 3u);
    GlobalPlayerObject const& b11 = sensor.players()[2];
    EXPECT_EQ(b11.side(), RIGHT);
    EXPECT_EQ(b11.unum(), 11);
    EXPECT_FALSE(b11.goalie());
    EXPECT_EQ(b11.pos().x, 2.23193e-09);
    EXPECT_EQ(b11.pos().y, -1e-5);
    EXPECT_EQ(b11.vel().x, -0.3);
    EXPECT_EQ(b11.vel().y, 0.4);
    EXPECT_DOUBLE_EQ(b11.body().degree(), -170.0);
    // Body -170 and neck -20 add up to -190, which AngleDeg brings back into range as 170.
    EXPECT_DOUBLE_EQ(b11.face().degree(), 170.0);

    std::ostringstream os;
    sensor.print(os);
    // Each line gives side and number, g for a goalie, position, velocity, body and face. The last
    // angle is the sum and not the neck: 10 and 20 print as 10 30. The stream's default format
    // turns -1e-5 into -1e-05.
    EXPECT_EQ(os.str(),
              "Coach Visual [5, 1] ball: (1, 2)(0.5, -0.5)\n"
              "Player (l 1 g) (-49, 0) (0, 0) 10 30\n"
              "Player (l 2) (-35, -14) (0.1, 0.2) 30 20\n"
              "Player (r 11) (2.23193e-09, -1e-05) (-0.3, 0.4) -170 170\n");
}

TEST(GlobalVisualSensorTest, OptionalFieldsAndGoalieMarks) {
    struct Case {
        char const* entry;  // one player's entry
        double version;
        // A mark that begins with a small g is enough, so g alone counts. G and xgoalie do not,
        // yet they cause no report and the player is still read. Version 6 accepts the mark as
        // well when it is there.
        bool goalie;
        // The cycle count is 1 when this view shows a direction and 0 when it does not. In the
        // version-6 case the 45 and the t after the six numbers are skipped without a report, so
        // both counts stay 0.
        int pointing;
        // Given as the sensor returns it, after normalising: 400 in the view becomes 400 - 360 =
        // 40. It is compared only where a direction is expected.
        double dir;
        int tackling;
    } const cases[] = {
        {"((p \"A\" 2) 1 2 0 0 0 0 t)", 7.0, false, 0, 0.0, 1},
        {"((p \"A\" 2) 1 2 0 0 0 0 45)", 7.0, false, 1, 45.0, 0},
        {"((p \"A\" 2) 1 2 0 0 0 0 45 t)", 7.0, false, 1, 45.0, 1},
        {"((p \"A\" 2) 1 2 0 0 0 0 t -90.5)", 7.0, false, 1, -90.5, 1},
        {"((p \"A\" 2) 1 2 0 0 0 0  400 )", 7.0, false, 1, 40.0, 0},
        {"((p \"A\" 1 goalie) 1 2 0 0 0 0 t)", 7.0, true, 0, 0.0, 1},
        {"((p \"A\" 1 g) 1 2 0 0 0 0)", 7.0, true, 0, 0.0, 0},
        {"((p \"A\" 1  goalie) 1 2 0 0 0 0)", 7.0, true, 0, 0.0, 0},
        {"((p \"A\" 1 G) 1 2 0 0 0 0)", 7.0, false, 0, 0.0, 0},
        {"((p \"A\" 1 xgoalie) 1 2 0 0 0 0)", 7.0, false, 0, 0.0, 0},
        {"((player A 2) 1 2 0 0 0 0 45 t)", 6.0, false, 0, 0.0, 0},
        {"((player A 1 goalie) 1 2 0 0 0 0)", 6.0, true, 0, 0.0, 0},
    };
    for (auto const& c : cases) {
        std::string const text =
            c.version >= 7.0 ? view7(c.entry)
                             : "(see 1 ((goal r) 52.5 0) ((goal l) -52.5 0) ((ball) 0 0 0 0) " +
                                   std::string(c.entry) + ")";
        GlobalVisualSensor sensor;
        EXPECT_EQ(parseExact(sensor, text, c.version), "") << c.entry;
        ASSERT_EQ(sensor.players().size(), 1u) << c.entry;
        GlobalPlayerObject const& p = sensor.players()[0];
        EXPECT_EQ(p.goalie(), c.goalie) << c.entry;
        EXPECT_EQ(p.pointtoCycle(), c.pointing) << c.entry;
        if (c.pointing > 0) {
            EXPECT_DOUBLE_EQ(p.pointtoAngle().degree(), c.dir) << c.entry;
        }
        EXPECT_EQ(p.tackleCycle(), c.tackling) << c.entry;
        EXPECT_EQ(p.pos().y, 2.0) << c.entry;
    }
}

// After body and neck: a pointing direction or not, then any of the server's flags, in its
// order: k, t, f, then y or r.
TEST(GlobalVisualSensorTest, EveryFlagCombinationWithAndWithoutPointing) {
    // Each card is a blank and a letter, so the letter is at index 1. The checks below test index
    // 0 first, because the empty string has nothing at index 1.
    char const* const cards[] = {"", " y", " r"};
    int combinations = 0;
    for (bool const pointing : {false, true}) {
        // The counter's bits are the three flags: 1 for kicked, 2 for tackling, 4 for foul. With
        // 5, pointing and the yellow card, the numbers of the entry end in 30 -10 -12.5 and the
        // flags are k f y.
        for (int kicked_tackling_foul = 0; kicked_tackling_foul < 8; ++kicked_tackling_foul) {
            for (char const* card : cards) {
                bool const kicked = (kicked_tackling_foul & 1) != 0;
                bool const tackling = (kicked_tackling_foul & 2) != 0;
                bool const foul = (kicked_tackling_foul & 4) != 0;
                std::string const entry = std::string("((p \"A\" 2) 1 2 0.5 0 30 -10") +
                                          (pointing ? " -12.5" : "") + (kicked ? " k" : "") +
                                          (tackling ? " t" : "") + (foul ? " f" : "") + card + ") ";
                GlobalVisualSensor sensor;
                EXPECT_EQ(parseExact(sensor, view7(entry + B1), 18.0), "") << entry;
                ASSERT_EQ(sensor.players().size(), 2u) << entry;
                GlobalPlayerObject const& p = sensor.players()[0];
                EXPECT_EQ(p.isPointing(), pointing) << entry;
                if (pointing) {
                    EXPECT_DOUBLE_EQ(p.pointtoAngle().degree(), -12.5) << entry;
                }
                EXPECT_EQ(p.kicked(), kicked) << entry;
                EXPECT_EQ(p.isTackling(), tackling) << entry;
                EXPECT_EQ(p.foulCharged(), foul) << entry;
                EXPECT_EQ(p.yellowCard(), card[0] != '\0' && card[1] == 'y') << entry;
                EXPECT_EQ(p.redCard(), card[0] != '\0' && card[1] == 'r') << entry;
                // Still 30 - 10 = 20 with a direction present, so -12.5 was not taken for the
                // neck.
                EXPECT_DOUBLE_EQ(p.face().degree(), 20.0) << entry;
                // The entry after it is read as it stands.
                GlobalPlayerObject const& b = sensor.players()[1];
                // B1 carries no flags, so a flag or direction left over from the entry before it
                // would show here.
                EXPECT_TRUE(b.goalie() && !b.kicked() && !b.isPointing() && !b.redCard()) << entry;
                ++combinations;
            }
        }
    }
    // Two pointing states, eight flag sets and three cards: 2 * 8 * 3 = 48.
    EXPECT_EQ(combinations, 48);
}

// A token after body and neck that is neither a number nor a flag makes the view malformed:
// its line, the players before the entry kept, the entry itself not.
TEST(GlobalVisualSensorTest, BadFlagsAreReportedAndKeepWhatWasRead) {
    // Flags must stand alone between blanks: kt and yr fail though each letter is a flag, k, and
    // t1 have something stuck to them, and 45x starts as a number but does not end as one.
    char const* const tokens[] = {"x", "K", "kt", "k,", "45x", "-", "yr", "goalie", "t1"};
    for (char const* token : tokens) {
        // A good k before the token and a y behind it place the fault in the middle of the flags,
        // so the entry must be dropped even though part of it was already read.
        std::string const bad = std::string("((p \"B\" 2) 40 1 0 0 180 0 k ") + token + " y) ";
        std::string const text = view7(A1 + A2 + bad + B1);
        GlobalVisualSensor sensor;
        std::string const report = parseExact(sensor, text, 18.0);
        // The quoted rest starts at the bad token itself, not at the entry or at its first flag;
        // the search finds the blank before the token and the 1 steps over it.
        EXPECT_EQ(withoutLineNumber(report),
                  errorLine(5, text.substr(text.find(std::string(" ") + token + " y)") + 1)))
            << token;
        ASSERT_EQ(sensor.players().size(), 2u) << token;
        EXPECT_EQ(sensor.players()[1].unum(), 2) << token;
        // The name B stays although its player was dropped and B1 behind the fault was not
        // reached: the tag is read, and the name taken, before the flags.
        EXPECT_EQ(sensor.teamNameRight(), "B") << token;
    }
}

// The views of the current server's newest protocol: every one parses without a report, and the
// players flagged are exactly those the view marks with k, the only flag these matches show.
TEST(GlobalVisualSensorTest, ParsesEveryProtocol18ViewWithItsKickFlags) {
    struct Case {
        char const* file;
        // Counts flagged players over all views of the file. The numbers belong to these
        // recordings and change if a file is recorded again.
        std::size_t kicks;
    } const cases[] = {{"match-v18-synch.cap", 122}, {"playmodes-v18.cap", 4}};
    for (auto const& c : cases) {
        std::vector<RecordedView> const views = readViews(c.file);
        GlobalVisualSensor sensor;
        std::size_t kicks = 0;
        testing::internal::CaptureStderr();
        for (RecordedView const& view : views) {
            parseInto(sensor, view.text, 18.0, GameTime(1, 0));
            std::vector<double> ball;
            std::vector<Entry> entries;
            ASSERT_TRUE(readIndependently(view.text, true, ball, entries));
            ASSERT_EQ(sensor.players().size(), entries.size()) << view.text;
            for (GlobalPlayerObject const& p : sensor.players()) {
                std::string const tag = std::string("((p \"") +
                                        (p.side() == LEFT ? "ALPHA" : "BETA") + "\" " +
                                        std::to_string(p.unum());
                // The closing parenthesis or the goalie mark is part of the search text, so that
                // number 1 does not match number 11.
                std::size_t const at = view.text.find(tag + (p.goalie() ? " goalie)" : ")"));
                ASSERT_NE(at, std::string::npos) << tag;
                // The inner search finds the end of the tag and the outer one the end of the
                // entry. Looking at the two characters before it is enough because k is the sole
                // flag in these files; one after it would hide the k.
                std::size_t const end = view.text.find(')', view.text.find(')', at) + 1);
                bool const marked = view.text.compare(end - 2, 2, " k") == 0;
                EXPECT_EQ(p.kicked(), marked) << tag << " in " << view.text;
                kicks += p.kicked() ? 1 : 0;
                EXPECT_FALSE(p.isPointing() || p.isTackling() || p.foulCharged() ||
                             p.yellowCard() || p.redCard())
                    << tag;
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
        EXPECT_EQ(kicks, c.kicks) << c.file;
    }
}

// Sides follow the order in the view, not the names: B1 stands first here, so B is left and both
// players of A are right.
TEST(GlobalVisualSensorTest, FirstTeamNamedIsTheLeftOne) {
    GlobalVisualSensor sensor;
    EXPECT_EQ(parseExact(sensor, view7(B1 + " " + A1 + A2), 9.4), "");
    ASSERT_EQ(sensor.players().size(), 3u);
    EXPECT_EQ(sensor.players()[0].side(), LEFT);
    EXPECT_EQ(sensor.players()[1].side(), RIGHT);
    EXPECT_EQ(sensor.players()[2].side(), RIGHT);
    EXPECT_EQ(sensor.teamNameLeft(), "B");
    EXPECT_EQ(sensor.teamNameRight(), "A");
}

TEST(GlobalVisualSensorTest, Version7NamesAreStoredOnceWithoutQuotes) {
    GlobalVisualSensor sensor;
    // An empty quoted name is too short to be stored; the player is still read.
    EXPECT_EQ(parseExact(sensor, view7("((p \"\" 1) 0 0 0 0 0 0) " + B1), 9.4), "");
    EXPECT_EQ(sensor.players().size(), 2u);
    EXPECT_EQ(sensor.players()[0].side(), LEFT);
    EXPECT_EQ(sensor.teamNameLeft(), "");
    EXPECT_EQ(sensor.teamNameRight(), "B");

    // The same sensor reads on. Its left name was not stored by the first view, so LONGER is
    // taken; its right name is already B and stays, though this view calls that team X. The player
    // of X is still read, without a report.
    EXPECT_EQ(
        parseExact(sensor, view7("((p \"LONGER\" 1) 0 0 0 0 0 0) ((p \"X\" 2) 0 0 0 0 0 0)"), 9.4),
        "");
    EXPECT_EQ(sensor.teamNameLeft(), "LONGER");
    EXPECT_EQ(sensor.teamNameRight(), "B");
}

TEST(GlobalVisualSensorTest, Version6NamesFollowEveryView) {
    std::string const head = "(see 1 ((goal r) 52.5 0) ((goal l) -52.5 0) ((ball) 0 0 0 0) ";
    GlobalVisualSensor sensor;
    EXPECT_EQ(
        parseExact(sensor, head + "((player A 1) 0 0 0 0 0 0) ((player B 1) 0 0 0 0 0 0))", 6.0),
        "");
    EXPECT_EQ(sensor.teamNameLeft(), "A");
    EXPECT_EQ(sensor.teamNameRight(), "B");
    // This view names one team. The left name is replaced by C, while the right one, for which
    // nothing was read, keeps its earlier value.
    EXPECT_EQ(parseExact(sensor, head + "((player C 1) 0 0 0 0 0 0))", 6.0), "");
    EXPECT_EQ(sensor.teamNameLeft(), "C");
    EXPECT_EQ(sensor.teamNameRight(), "B");
}

TEST(GlobalVisualSensorTest, ViewWithoutBallKeepsTheLastBallAndNames) {
    GlobalVisualSensor sensor;
    EXPECT_EQ(parseExact(sensor, view7(A1 + B1), 9.4, GameTime(1, 0)), "");
    // The time and the player list follow the new view, while the ball and the names keep their
    // old values. A2 is in the text but is not read, because the reading stops at the missing
    // ball.
    EXPECT_NE(parseExact(sensor, "(see_global 2 " + GOALS + A2 + ")", 9.4, GameTime(2, 0)), "");
    EXPECT_EQ(sensor.time(), GameTime(2, 0));
    EXPECT_TRUE(sensor.players().empty());
    EXPECT_EQ(sensor.ball().pos().x, 1.0);
    EXPECT_EQ(sensor.ball().vel().y, -0.5);
    EXPECT_EQ(sensor.teamNameLeft(), "A");
    EXPECT_EQ(sensor.teamNameRight(), "B");
}

// Every prefix of a recorded view: the players before the cut are kept exactly, at most one
// report appears and it quotes the text from the fault to the (cut) end.
TEST(GlobalVisualSensorTest, ViewsCutAnywhere) {
    struct Case {
        char const* file;
        double version;
    } const cases[] = {{"match-v9.4-realtime.cap", 9.4}, {"old-protocols-v6.cap", 6.0}};
    for (auto const& c : cases) {
        std::vector<RecordedView> const views = readViews(c.file);
        std::string full_view;
        for (RecordedView const& v : views) {
            // A number with an exponent is wanted so that some cuts fall inside it, for example
            // right after the e or its sign.
            if (v.after_kick_off && v.text.find("e-") != std::string::npos) {
                full_view = v.text;
                break;
            }
        }
        ASSERT_FALSE(full_view.empty()) << c.file;
        GlobalVisualSensor whole;
        ASSERT_EQ(parseExact(whole, full_view, c.version), "");
        ASSERT_EQ(whole.players().size(), 22u);

        for (std::size_t cut = 0; cut < full_view.size(); ++cut) {
            std::string const text = full_view.substr(0, cut);
            GlobalVisualSensor sensor;
            std::string const report = withoutLineNumber(parseExact(sensor, text, c.version));
            if (!report.empty()) {
                // "global_visual_sensor N***ERROR*** invalide message(K) [" and the rest, "]".
                std::string const head = "global_visual_sensor N***ERROR*** invalide message(";
                ASSERT_EQ(report.compare(0, head.size(), head), 0) << report;
                char const kind = report[head.size()];
                ASSERT_TRUE('2' <= kind && kind <= '5') << report;
                // Behind the digit, kind 2 has two characters, a parenthesis and a blank; the
                // other kinds have three, with the bracket. Counting the digit itself, the quoted
                // text starts 3 or 4 characters after the head.
                std::size_t const rest_at = head.size() + (kind == '2' ? 3 : 4);
                ASSERT_EQ(report.substr(head.size() + 1, rest_at - head.size() - 1),
                          kind == '2' ? ") " : ") [")
                    << report;
                ASSERT_EQ(report.substr(report.size() - 2), "]\n") << report;
                std::string const rest = report.substr(rest_at, report.size() - 2 - rest_at);
                // The quoted text must be the tail of what was parsed; anything else would mean
                // that the report starts elsewhere or runs past the cut.
                EXPECT_EQ(text.substr(text.size() - rest.size()), rest) << report;
            }
            // Cutting -10 to -1 still leaves six numbers, so the last player can be kept with a
            // wrong neck. The loop below writes its bound as i + 1 < size, because size - 1 would
            // wrap around for an empty list.
            std::vector<GlobalPlayerObject> const& got = sensor.players();
            ASSERT_LE(got.size(), 22u);
            // The last player read may carry a number cut short.
            for (std::size_t i = 0; i + 1 < got.size(); ++i) {
                GlobalPlayerObject const& want = whole.players()[i];
                EXPECT_EQ(got[i].unum(), want.unum()) << c.file << " cut at " << cut;
                EXPECT_EQ(got[i].side(), want.side()) << c.file << " cut at " << cut;
                EXPECT_EQ(got[i].pos().x, want.pos().x) << c.file << " cut at " << cut;
                EXPECT_EQ(got[i].vel().y, want.vel().y) << c.file << " cut at " << cut;
                EXPECT_EQ(got[i].face().degree(), want.face().degree())
                    << c.file << " cut at " << cut;
            }
            // Stops at the first cut that fails, since a fault would probably repeat at the many
            // cuts after it.
            if (HasFailure()) return;
        }
    }
}

// Garbage never crashes the sensor nor makes it read past the text; it gets one report at most.
TEST(GlobalVisualSensorTest, GarbageOfTenKilobytes) {
    std::string const alphabets[] = {
        "",  // any byte but NUL
        "()  ((p \"A\" 1 goalie) 0123456789.-+e t",
        "((((((((((((((((((((",
        "))))))))))))))))))))",
    };
    // A fixed seed and a small generator of its own give the same garbage on each run, so a
    // failure can be repeated. The unsigned arithmetic wraps by definition.
    unsigned state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so 15 of the higher ones
        // are used, giving 0 to 32767.
        return (state >> 16) & 0x7fff;
    };
    for (std::string const& alphabet : alphabets) {
        for (int round = 0; round < 10; ++round) {
            std::string text;
            while (text.size() < 10240) {
                if (alphabet.empty()) {
                    // Gives 1 to 255. A NUL would end the text for the sensor and leave the rest
                    // of the garbage unread.
                    text += static_cast<char>(1 + next() % 255);
                } else {
                    text += alphabet[next() % alphabet.size()];
                }
            }
            for (std::string const& prefix : {std::string(), view7(A1 + A2)}) {
                // The first 120 characters hold the goals, the ball and A1 whole and end inside
                // the numbers of A2, after the 0 of 0.1. The garbage is thus also met in the
                // middle of an entry, and not just where the ball is expected.
                std::string const whole = prefix.empty() ? text : prefix.substr(0, 120) + text;
                GlobalVisualSensor sensor;
                std::string const report = parseExact(sensor, whole, 9.4);
                if (!report.empty()) {
                    // The quoted garbage may itself contain brackets and line ends, so just the 21
                    // characters of the unit name and the last two characters are checked.
                    EXPECT_EQ(report.compare(0, 21, "global_visual_sensor "), 0) << report;
                    EXPECT_EQ(report.substr(report.size() - 2), "]\n");
                }
                // A loose upper bound: an entry needs its tag, a uniform number and six numbers,
                // which take well over ten characters, so more players than this would have been
                // read from nowhere.
                EXPECT_LE(sensor.players().size(), whole.size() / 10);
            }
        }
    }
}

}  // namespace
}  // namespace vesk
