/*
 * Turns the referee's words into a play mode with a side, a time and a score, and answers
 * questions about that mode. GameMode::update hands each word to parse, which looks it up in one
 * table shared by all objects and then tries the goal prefixes; an unknown word changes nothing.
 * The queries read just the stored type and side, so they describe the last accepted word. What
 * the side means depends on the type: the team that restarts play for some, the offender for
 * others. Card words take a separate path through parseRefereeCard, which touches no mode.
 */
#include "vesk/world/game_mode.h"

#include <climits>
#include <cstdlib>
#include <map>

namespace vesk {

namespace {

using ModeMap = std::map<std::string, std::pair<GameMode::Type, SideID>>;

// The referee's vocabulary, built on first use and kept for the life of the process. Goal
// words carry the score and are recognised by their prefix instead.
class MapHolder {
  public:
    // The static local is built by the first call, and the language guards that against two
    // threads arriving together. The table is const afterwards, so the reference can be shared
    // freely.
    static ModeMap const& instance() {
        static MapHolder const S_holder;
        return S_holder.M_map;
    }

  private:
    // Lookup is exact, so a word that names a side needs one entry for each side. Several words
    // may share a type, and the mode does not remember which one came: after drop_ball it equals
    // the mode after play_on.
    MapHolder() {
        add("before_kick_off", GameMode::BeforeKickOff, NEUTRAL);
        add("time_over", GameMode::TimeOver, NEUTRAL);
        add("play_on", GameMode::PlayOn, NEUTRAL);
        add("kick_off_l", GameMode::KickOff, LEFT);
        add("kick_off_r", GameMode::KickOff, RIGHT);
        add("kick_in_l", GameMode::KickIn, LEFT);
        add("kick_in_r", GameMode::KickIn, RIGHT);
        add("free_kick_l", GameMode::FreeKick, LEFT);
        add("free_kick_r", GameMode::FreeKick, RIGHT);
        add("corner_kick_l", GameMode::CornerKick, LEFT);
        add("corner_kick_r", GameMode::CornerKick, RIGHT);
        add("goal_kick_l", GameMode::GoalKick, LEFT);
        add("goal_kick_r", GameMode::GoalKick, RIGHT);
        // A drop ball resumes normal play at once.
        add("drop_ball", GameMode::PlayOn, NEUTRAL);
        add("offside_l", GameMode::Offside, LEFT);
        add("offside_r", GameMode::Offside, RIGHT);
        add("back_pass_l", GameMode::BackPass, LEFT);
        add("back_pass_r", GameMode::BackPass, RIGHT);
        add("free_kick_fault_l", GameMode::FreeKickFault, LEFT);
        add("free_kick_fault_r", GameMode::FreeKickFault, RIGHT);
        add("catch_fault_l", GameMode::CatchFault, LEFT);
        add("catch_fault_r", GameMode::CatchFault, RIGHT);
        add("indirect_free_kick_l", GameMode::IndirectFreeKick, LEFT);
        add("indirect_free_kick_r", GameMode::IndirectFreeKick, RIGHT);
        add("penalty_setup_l", GameMode::PenaltySetup, LEFT);
        add("penalty_setup_r", GameMode::PenaltySetup, RIGHT);
        add("penalty_ready_l", GameMode::PenaltyReady, LEFT);
        add("penalty_ready_r", GameMode::PenaltyReady, RIGHT);
        add("penalty_taken_l", GameMode::PenaltyTaken, LEFT);
        add("penalty_taken_r", GameMode::PenaltyTaken, RIGHT);
        add("penalty_miss_l", GameMode::PenaltyMiss, LEFT);
        add("penalty_miss_r", GameMode::PenaltyMiss, RIGHT);
        add("penalty_score_l", GameMode::PenaltyScore, LEFT);
        add("penalty_score_r", GameMode::PenaltyScore, RIGHT);
        add("half_time", GameMode::HalfTime, NEUTRAL);
        add("time_extended", GameMode::TimeExtend, NEUTRAL);
        add("time_up_without_a_team", GameMode::TimeOver, NEUTRAL);
        add("time_up", GameMode::TimeOver, NEUTRAL);
        // A foul word names the offender: the free kick goes to the other side.
        add("foul_l", GameMode::FreeKick, RIGHT);
        add("foul_r", GameMode::FreeKick, LEFT);
        add("goalie_catch_ball_l", GameMode::GoalieCatch, LEFT);
        add("goalie_catch_ball_r", GameMode::GoalieCatch, RIGHT);
        add("penalty_onfield_l", GameMode::PenaltyOnfield, LEFT);
        add("penalty_onfield_r", GameMode::PenaltyOnfield, RIGHT);
        add("penalty_foul_l", GameMode::PenaltyFoul, LEFT);
        add("penalty_foul_r", GameMode::PenaltyFoul, RIGHT);
        // The winner is not kept: both words end the match with a neutral side, just as
        // penalty_draw does.
        add("penalty_winner_l", GameMode::TimeOver, NEUTRAL);
        add("penalty_winner_r", GameMode::TimeOver, NEUTRAL);
        add("penalty_draw", GameMode::TimeOver, NEUTRAL);
        // The words of the current server. A penalty kick belongs to the side named; every
        // foul word and an illegal defense name the offender, as the older faults do.
        add("penalty_kick_l", GameMode::PenaltyKick, LEFT);
        add("penalty_kick_r", GameMode::PenaltyKick, RIGHT);
        add("first_half_over", GameMode::HalfTime, NEUTRAL);
        add("pause", GameMode::Pause, NEUTRAL);
        add("human_judge", GameMode::HumanJudge, NEUTRAL);
        // These keep the offender as their side, while foul_l above is turned into a free kick for
        // RIGHT. isOurSetPlay evens this out by inverting the side for the foul types, so
        // foul_charge_l and foul_l both count as a set play of RIGHT.
        add("foul_charge_l", GameMode::FoulCharge, LEFT);
        add("foul_charge_r", GameMode::FoulCharge, RIGHT);
        add("foul_push_l", GameMode::FoulPush, LEFT);
        add("foul_push_r", GameMode::FoulPush, RIGHT);
        add("foul_multiple_attack_l", GameMode::FoulMultipleAttack, LEFT);
        add("foul_multiple_attack_r", GameMode::FoulMultipleAttack, RIGHT);
        add("foul_ballout_l", GameMode::FoulBallOut, LEFT);
        add("foul_ballout_r", GameMode::FoulBallOut, RIGHT);
        add("illegal_defense_l", GameMode::IllegalDefense, LEFT);
        add("illegal_defense_r", GameMode::IllegalDefense, RIGHT);
    }

    // emplace does not overwrite, so if a word were added twice the first entry would stand.
    void add(char const* word, GameMode::Type type, SideID side) {
        M_map.emplace(word, std::make_pair(type, side));
    }

    ModeMap M_map;
};

// The score after "goal_l_" or "goal_r_": leading digits as atoi reads them, 0 when there are
// none. Unlike atoi, a number too large for an int is clamped instead of undefined.
int readScore(char const* text) {
    // Where long has 64 bits the two tests below do the clamping: 3000000000 becomes 2147483647.
    // Where it has 32 bits strtol itself stops at the limits of long, which are then those of int.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The numbers for one type. A pair of equal numbers, such as {21, 21}, makes the side irrelevant.
struct ServerNumbers {
    int left;
    int other;  // right and neutral
};

// Indexed by GameMode::Type, 0 to 31; the server has no number of its own for the types 27 to
// 30, which map to 50 like any type beyond the table.
ServerNumbers const SERVER_PLAY_MODES[] = {
    {1, 1},   {2, 2},   {3, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13},
    {14, 15}, {17, 18}, {19, 20}, {21, 21}, {22, 22}, {23, 23}, {24, 25}, {26, 27},
    {28, 29}, {30, 31}, {32, 33}, {34, 35}, {36, 37}, {38, 39}, {40, 41}, {42, 43},
    {44, 45}, {46, 47}, {48, 49}, {50, 50}, {50, 50}, {50, 50}, {50, 50}, {50, 51},
};

// The leading space in words such as " kick_off" parts them from the time, which print writes
// directly before. A type without a case here prints as unexpected, so a new type needs its own.
char const* typeWord(GameMode::Type type) {
    switch (type) {
        case GameMode::BeforeKickOff:
            return " before_kick_off";
        case GameMode::TimeOver:
            return " game_over";
        case GameMode::PlayOn:
            return " play_on";
        case GameMode::KickOff:
            return " kick_off";
        case GameMode::KickIn:
            return " kick_in";
        case GameMode::FreeKick:
            return " free_kick";
        case GameMode::CornerKick:
            return " corner_kick";
        case GameMode::GoalKick:
            return " goal_kick";
        case GameMode::AfterGoal:
            return "goal_?";
        case GameMode::Offside:
            return " offside";
        case GameMode::HalfTime:
            return " half_time";
        case GameMode::BackPass:
            return " back_pass";
        case GameMode::FreeKickFault:
            return " free_kick_fault";
        case GameMode::CatchFault:
            return " catch_fault";
        case GameMode::IndirectFreeKick:
            return " indirect_free_kick";
        case GameMode::PenaltySetup:
            return " penalty_setup_";
        case GameMode::PenaltyReady:
            return " penalty_ready";
        case GameMode::PenaltyTaken:
            return "penalty_taken";
        case GameMode::PenaltyMiss:
            return "penalty_miss";
        case GameMode::PenaltyScore:
            return "penalty_score";
        case GameMode::PenaltyOnfield:
            return "penalty_onfield_l";
        case GameMode::PenaltyFoul:
            return "penalty_foul_l";
        case GameMode::GoalieCatch:
            return " goalie_catch";
        case GameMode::TimeExtend:
            return " time_extend";
        case GameMode::PenaltyKick:
            return " penalty_kick";
        case GameMode::Pause:
            return " pause";
        case GameMode::HumanJudge:
            return " human_judge";
        case GameMode::FoulCharge:
            return " foul_charge";
        case GameMode::FoulPush:
            return " foul_push";
        case GameMode::FoulMultipleAttack:
            return " foul_multiple_attack";
        case GameMode::FoulBallOut:
            return " foul_ballout";
        case GameMode::IllegalDefense:
            return " illegal_defense";
        default:
            return " Unexpected playmode";
    }
}

// The leading space parts the side from the type's word in print.
char const* sideWord(SideID side) {
    switch (side) {
        case NEUTRAL:
            return " Neutral";
        case LEFT:
            return " Left";
        case RIGHT:
            return " Right";
        default:
            return " Unknown Side";
    }
}

}  // namespace

// Cycle first, then the stopped count: cycle 120 with 3 stopped steps gives [120, 3].
std::ostream& operator<<(std::ostream& os, GameTime const& t) {
    return os << '[' << t.cycle() << ", " << t.stopped() << ']';
}

// Cycle -1 stands until update accepts a first word, so the time alone tells that none has come
// yet.
GameMode::GameMode()
    : M_time(-1, 0), M_type(BeforeKickOff), M_side(NEUTRAL), M_score_left(0), M_score_right(0) {}

// Returns the type and side for update to store, but writes the score itself. That makes it more
// than a lookup: parsing a goal word twice is harmless, yet parsing one just to inspect it would
// change the score.
std::pair<GameMode::Type, SideID> GameMode::parse(std::string const& word) {
    ModeMap const& table = MapHolder::instance();
    ModeMap::const_iterator it = table.find(word);
    if (it != table.end()) {
        return it->second;
    }

    // "goal_l_N" / "goal_r_N": the score follows the separator after the sixth character.
    // A bare "goal_l" has no score to read and leaves the stored one alone.
    bool const left = word.compare(0, 6, "goal_l") == 0;
    bool const right = !left && word.compare(0, 6, "goal_r") == 0;
    if (!left && !right) {
        return std::make_pair(UnknownMode, NEUTRAL);
    }
    // For "goal_l_12" the digits start at index 7 and the left score becomes 12. "goal_l_" ends
    // right after the separator and sets the score to 0. The number replaces the stored score and
    // is not added to it, so a missed goal word is made good by the next one for that side.
    if (word.size() > 6) {
        int const score = word.size() > 7 ? readScore(word.c_str() + 7) : 0;
        (left ? M_score_left : M_score_right) = score;
    }
    return std::make_pair(AfterGoal, left ? LEFT : RIGHT);
}

// False means the word is not a play mode, and type, side, time and score are all as before; the
// caller can then try the word as something else.
bool GameMode::update(std::string const& word, GameTime const& current) {
    std::pair<Type, SideID> const mode = parse(word);
    if (mode.first == UnknownMode) {
        return false;
    }
    // The server announces a goalie's catch and the free kick that follows it in the same
    // cycle; the mode stays a catch for that cycle.
    bool const catch_then_free_kick = M_type == GoalieCatch && mode.first == FreeKick &&
                                      mode.second == M_side && M_time == current;
    // If goalie_catch_ball_l and free_kick_l both come at the same time, the mode stays
    // GoalieCatch for LEFT and the call still returns true. A free_kick_l at a later time fails
    // the time test and becomes the mode.
    if (!catch_then_free_kick) {
        M_type = mode.first;
        M_side = mode.second;
    }
    M_time = current;
    return true;
}

// The type alone decides; the side plays no part. Types not listed, among them PlayOn and
// HalfTime, give false.
bool GameMode::isServerCycleStoppedMode() const {
    switch (M_type) {
        case BeforeKickOff:
        case AfterGoal:
        case Offside:
        case BackPass:
        case FreeKickFault:
        case CatchFault:
        case FoulCharge:
        case FoulPush:
        case IllegalDefense:
            return true;
        default:
            return false;
    }
}

// The answer follows the stored type and not the referee's word: after foul_l the type is FreeKick
// and this is true, after foul_charge_l it is FoulCharge and this is false.
bool GameMode::isPlayersMoveFreely() const {
    switch (M_type) {
        case PlayOn:
        case KickIn:
        case FreeKick:
        case CornerKick:
        case GoalKick:
        case PenaltyKick:
            return true;
        default:
            return false;
    }
}

// Types in neither group, such as PlayOn, AfterGoal and PenaltyTaken, give false for both teams.
bool GameMode::isOurSetPlay(SideID our_side) const {
    switch (M_type) {
        case KickOff:
        case KickIn:
        case FreeKick:
        case CornerKick:
        case GoalKick:
        case IndirectFreeKick:
        case GoalieCatch:
        case PenaltyKick:
            // Here the stored side is the one that takes the ball.
            return M_side == our_side;
        case Offside:
        case BackPass:
        case FreeKickFault:
        case CatchFault:
        case FoulCharge:
        case FoulPush:
        case FoulMultipleAttack:
        case FoulBallOut:
        case IllegalDefense:
            // Here the stored side is the offender, so the set play is ours when the other team is
            // named: offside_l is true for RIGHT. The inequality relies on the table giving each
            // of these words a left or right side, since a neutral one would be true for both
            // teams.
            return M_side != our_side;
        default:
            return false;
    }
}

int GameMode::getServerPlayMode() const {
    int const count = sizeof(SERVER_PLAY_MODES) / sizeof(SERVER_PLAY_MODES[0]);
    // Keeps the index inside the table, so a type added beyond its last row yields 50 until the
    // table gets a row for it.
    if (M_type < 0 || count <= M_type) {
        return 50;
    }
    // Rows must stay in the order of the enum's values, as the type is the index. With type 3,
    // LEFT gives 4 and any other side gives 5.
    ServerNumbers const& numbers = SERVER_PLAY_MODES[M_type];
    return M_side == LEFT ? numbers.left : numbers.other;
}

// Writes one whole line, such as "[120, 0] kick_in Left", with its line break; the score is left
// out.
std::ostream& GameMode::print(std::ostream& os) const {
    return os << M_time << typeWord(M_type) << sideWord(M_side) << '\n';
}

// Writes to card only on success, so after false it still holds what the caller put there. The
// pointer must not be null when the word is a valid card.
bool parseRefereeCard(std::string const& word, RefereeCard* card) {
    bool const red = word.compare(0, 9, "red_card_") == 0;
    if (!red && word.compare(0, 12, "yellow_card_") != 0) {
        return false;
    }
    // The side letter, an underscore and the uniform number, 1 to 11, nothing after it.
    std::string const rest = word.substr(red ? 9 : 12);
    // The length is tested first, so the indexing that follows stays inside the string. Three or
    // four characters leave one or two digits: "l_7" and "r_11" pass, "l_" and "l_111" do not.
    if (rest.size() < 3 || rest.size() > 4 || (rest[0] != 'l' && rest[0] != 'r') ||
        rest[1] != '_' || rest.find_first_not_of("0123456789", 2) != std::string::npos) {
        return false;
    }
    // At most two digits are left here, so atoi cannot overflow; 0 and 12 to 99 are turned away by
    // the range test.
    int const unum = std::atoi(rest.c_str() + 2);
    if (unum < 1 || 11 < unum) {
        return false;
    }
    card->side = rest[0] == 'l' ? LEFT : RIGHT;
    card->unum = unum;
    card->red = red;
    return true;
}

}  // namespace vesk
