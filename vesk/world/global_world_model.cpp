#include "vesk/world/global_world_model.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "vesk/geometry/rect_2d.h"
#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_visual_sensor.h"
#include "vesk/world/match_halves.h"

namespace vesk {

namespace {

bool validUnum(int unum) { return 1 <= unum && unum <= GlobalWorldModel::MAX_UNUM; }

// The row of the type table: the left team's for LEFT, the right team's for any other side.
int teamIndex(SideID side) { return side == LEFT ? 0 : 1; }

// Whether side and unum name a player of one of the teams; reported when they do not.
bool namesPlayer(SideID side, int unum) {
    if (side == NEUTRAL) {
        std::cerr << "global_world_model:" << __LINE__ << " ***ERROR*** Illegal side = " << side
                  << std::endl;
        return false;
    }
    if (!validUnum(unum)) {
        std::cerr << "global_world_model:" << __LINE__ << " ***ERROR*** Illegal unum " << unum
                  << std::endl;
        return false;
    }
    return true;
}

}  // namespace

GlobalWorldModel::GlobalWorldModel()
    : M_time(-1, 0),
      M_see_time(-1, 0),
      M_our_side(NEUTRAL),
      M_kickers_marked(false),
      M_type_inference(MOTION_INFERENCE),
      M_fitness_estimate(true),
      M_analyzer(*this),
      M_motion_analyzer(*this),
      M_fitness(*this),
      M_player_types{},
      M_yellow_cards{},
      M_red_cards{},
      M_playon_start_cycle(0),
      M_freeform_allowance(ServerParam::i().coachSayCountMax()),
      M_freeform_send_count(0),
      M_freeform_award_cycle(0),
      M_their_substitutions(0) {
    M_players_left.reserve(MAX_UNUM);
    M_players_right.reserve(MAX_UNUM);
}

void GlobalWorldModel::setTeamName(SideID side, std::string const& name) {
    if (name.empty()) {
        std::cerr << "global_world_model:" << __LINE__ << " *** ERROR *** Empty team name "
                  << std::endl;
    }
    if (side == LEFT) {
        M_team_name_left = name;
    } else if (side == RIGHT) {
        M_team_name_right = name;
    } else {
        std::cerr << "global_world_model:" << __LINE__ << " *** ERROR *** Invalid side = " << side
                  << std::endl;
    }
}

void GlobalWorldModel::setPlayerType(SideID side, int unum, int type) {
    if (!namesPlayer(side, unum)) {
        return;
    }
    if (type != -1 && (type < 0 || type >= PlayerParam::i().playerTypes())) {
        std::cerr << "global_world_model:" << __LINE__ << " ***ERROR*** Illegal player type id "
                  << type << std::endl;
        return;
    }
    M_player_types[teamIndex(side)][unum - 1] = type;
    // The server restores a substituted player to full fitness.
    if (M_fitness_estimate) M_fitness.substitute(side, unum);
    if (side != M_our_side && type == -1) {
        // Before the kick-off the server lets a team change as often as it likes.
        if (M_time.cycle() > 0) ++M_their_substitutions;
        if (M_type_inference == CLASSIC_INFERENCE) {
            M_analyzer.reset(unum);
        } else {
            M_motion_analyzer.reset(unum);
        }
    }
}

void GlobalWorldModel::setCard(SideID side, int unum, bool red) {
    if (!namesPlayer(side, unum)) {
        return;
    }
    (red ? M_red_cards : M_yellow_cards)[teamIndex(side)][unum - 1] = true;
}

bool GlobalWorldModel::yellowCard(SideID side, int unum) const {
    return side != NEUTRAL && validUnum(unum) && M_yellow_cards[teamIndex(side)][unum - 1];
}

bool GlobalWorldModel::redCard(SideID side, int unum) const {
    return side != NEUTRAL && validUnum(unum) && M_red_cards[teamIndex(side)][unum - 1];
}

void GlobalWorldModel::updatePlayMode(GameMode const& mode, GameTime const& current) {
    M_time = current;
    M_game_mode = mode;
    if (M_fitness_estimate) M_fitness.updatePlayMode(mode);
    awardFreeform(current);
    long const normal_time = MatchHalves::fromServerParam().normalEnd();
    if (mode.type() == GameMode::BeforeKickOff && current.cycle() > 0 && normal_time > 0 &&
        current.cycle() % normal_time == 0) {
        // The batch for the halves to come, announced as they begin.
        std::cerr << "coach: " << current << " add new freeform allowed" << std::endl;
    }
    if (mode.type() == GameMode::PlayOn) {
        M_playon_start_cycle = static_cast<int>(current.cycle());
    }
}

void GlobalWorldModel::awardFreeform(GameTime const& current) {
    // A further batch of freeform messages each time the clock reaches a whole multiple of
    // regular time (the end of regular time, whether extra time follows or not), not at half
    // time. The server announces half_time in seconds of simulator steps, so regular time in
    // cycles is the halves times the seconds times the steps per second. A coach that misses
    // the cycle counts one batch too few, never one too many.
    long const normal_time = MatchHalves::fromServerParam().normalEnd();
    long const cycle = current.cycle();
    if (cycle <= 0 || normal_time <= 0 || cycle % normal_time != 0) return;
    if (cycle == M_freeform_award_cycle) return;
    M_freeform_award_cycle = cycle;
    // The server adds to a positive allowance only: none stays none, no limit stays so.
    if (M_freeform_allowance > 0) M_freeform_allowance += ServerParam::i().coachSayCountMax();
}

void GlobalWorldModel::endMatch(GameTime const& current) {
    M_time = current;
    if (M_fitness_estimate) M_fitness.finish();
}

void GlobalWorldModel::initFreeformCount() {
    M_freeform_allowance = ServerParam::i().coachSayCountMax();
}

bool GlobalWorldModel::canSendFreeform() const {
    if (M_freeform_allowance >= 0 && M_freeform_send_count >= M_freeform_allowance) {
        return false;
    }
    if (M_game_mode.type() != GameMode::PlayOn) {
        return true;
    }
    // A time before the start of play, or one so far after it that the difference would not
    // fit (only a garbled message carries such a time), opens no window.
    long const now = M_time.cycle();
    long const start = M_playon_start_cycle;
    if (now < start || (start < 0 && now > std::numeric_limits<long>::max() + start)) {
        return false;
    }
    long const d = now - start;
    long const wait = ServerParam::i().freeformWaitPeriod();
    long const send = ServerParam::i().freeformSendPeriod();
    if (wait <= 0) {
        // No silent period: nothing to take the window's remainder of.
        return d > wait;
    }
    return d > wait && d % wait < send;
}

void GlobalWorldModel::updateAfterSeeGlobal(GlobalVisualSensor const& sensor,
                                            GameTime const& current) {
    // Successive views move one cycle on, or one stopped step on while the clock stands, or
    // come back to play at the cycle where the clock stood.
    bool const next_cycle = followsDirectly(M_see_time.cycle(), current.cycle());
    bool const next_stop = followsDirectly(M_see_time.stopped(), current.stopped());
    bool const clock_restarted =
        current.cycle() == M_see_time.cycle() && M_see_time.stopped() > 0 && current.stopped() == 0;
    if (!next_cycle && !next_stop && !clock_restarted) {
        std::cerr << "global_world_model " << __LINE__
                  << " missed cycles? last updated time = " << M_see_time
                  << " current = " << current << std::endl;
    }

    M_time = current;
    if (M_see_time == current) {
        return;
    }
    M_see_time = current;
    awardFreeform(current);

    if (!sensor.teamNameLeft().empty()) {
        M_team_name_left = sensor.teamNameLeft();
    }
    if (!sensor.teamNameRight().empty()) {
        M_team_name_right = sensor.teamNameRight();
    }
    M_ball = sensor.ball();
    M_kickers_marked = sensor.marksKickers();
    mergePlayers(sensor.players());
    // The views mark the cards too, also those shown before the coach came.
    for (GlobalPlayerObject const& p : M_players) {
        if (p.side() == NEUTRAL || !validUnum(p.unum())) continue;
        if (p.yellowCard()) M_yellow_cards[teamIndex(p.side())][p.unum() - 1] = true;
        if (p.redCard()) M_red_cards[teamIndex(p.side())][p.unum() - 1] = true;
    }

    int* const their_types = M_player_types[teamIndex(theirSide())];
    if (M_type_inference == CLASSIC_INFERENCE) {
        M_analyzer.update();
        for (int unum = 1; unum <= MAX_UNUM; ++unum) {
            int const type = M_analyzer.heteroID(unum);
            if (type != -1) {
                their_types[unum - 1] = type;
            }
        }
    } else {
        // The motion analysis also withdraws a type it found wrong.
        M_motion_analyzer.update();
        for (int unum = 1; unum <= MAX_UNUM; ++unum) {
            their_types[unum - 1] = M_motion_analyzer.heteroID(unum);
        }
    }
    if (M_fitness_estimate) M_fitness.update();
}

int GlobalWorldModel::analyzedType(int unum) const {
    return M_type_inference == CLASSIC_INFERENCE ? M_analyzer.heteroID(unum)
                                                 : M_motion_analyzer.heteroID(unum);
}

void GlobalWorldModel::mergePlayers(std::vector<GlobalPlayerObject> const& seen) {
    // Nearly every view shows the same players in the same order as the one before: then each
    // entry is updated where it stands, and the teams' pointers stay valid.
    bool same_players = M_players.size() == seen.size();
    auto known = M_players.begin();
    for (auto p = seen.begin(); same_players && p != seen.end(); ++p, ++known) {
        same_players = known->side() == p->side() && known->unum() == p->unum();
    }
    if (same_players) {
        known = M_players.begin();
        for (GlobalPlayerObject const& p : seen) (known++)->update(p);
        return;
    }

    // Entries of players seen again are moved, not copied, so that their pointing and tackling
    // counters go on; the players missing from this view stay behind and are dropped.
    std::list<GlobalPlayerObject> merged;
    for (GlobalPlayerObject const& p : seen) {
        auto const known =
            std::find_if(M_players.begin(), M_players.end(), [&p](GlobalPlayerObject const& o) {
                return o.side() == p.side() && o.unum() == p.unum();
            });
        if (known != M_players.end()) {
            known->update(p);
            merged.splice(merged.end(), M_players, known);
        } else {
            merged.push_back(p);
        }
    }
    M_players.swap(merged);

    M_players_left.clear();
    M_players_right.clear();
    for (GlobalPlayerObject const& p : M_players) {
        (p.side() == LEFT ? M_players_left : M_players_right).push_back(&p);
    }
}

int GlobalWorldModel::heteroID(SideID side, int unum) const {
    if (side == NEUTRAL) {
        std::cerr << "global_world_model:" << __LINE__ << " ***ERROR*** Invalid side = " << side
                  << std::endl;
        return -1;
    }
    if (!validUnum(unum)) {
        std::cerr << "global_world_model:" << __LINE__ << " ***ERROR*** Invalid unum = " << unum
                  << std::endl;
        return -1;
    }
    return M_player_types[teamIndex(side)][unum - 1];
}

bool GlobalWorldModel::existKickablePlayer() const {
    std::map<int, PlayerType> const& types = PlayerTypeSet::i().playerTypeMap();
    for (GlobalPlayerObject const& p : M_players) {
        auto const type = types.find(heteroID(p.side(), p.unum()));
        double const kickable_area = type != types.end() ? type->second.kickableArea()
                                                         : ServerParam::i().defaultKickableArea();
        if (kickable_area > p.pos().dist(M_ball.pos())) {
            return true;
        }
    }
    return false;
}

GlobalPlayerObject const* GlobalWorldModel::getPlayerNearestTo(Vector2D const& point) const {
    GlobalPlayerObject const* nearest = nullptr;
    double min_dist2 = 20000.0;
    for (GlobalPlayerObject const& p : M_players) {
        double const d2 = p.pos().dist2(point);
        if (d2 < min_dist2) {
            min_dist2 = d2;
            nearest = &p;
        }
    }
    return nearest;
}

GlobalWorldModel::BallStatus GlobalWorldModel::getBallStatus() const {
    // The goal boxes cover the whole mouth between the posts, so that a ball in the goal near a
    // post is a goal and not out of the field.
    static double const bs = ServerParam::i().ballSize();
    static double const w =
        ServerParam::i().goalHalfWidth() + ServerParam::DEFAULT_GOAL_POST_RADIUS;
    static Rect2D const pitch(
        Vector2D(-ServerParam::DEFAULT_PITCH_LENGTH * 0.5 - bs * 0.5,
                 -ServerParam::DEFAULT_PITCH_WIDTH * 0.5 - bs * 0.5),
        Size2D(ServerParam::DEFAULT_PITCH_LENGTH + bs, ServerParam::DEFAULT_PITCH_WIDTH + bs));
    static Rect2D const goal_left(
        Vector2D(-ServerParam::DEFAULT_PITCH_LENGTH * 0.5 - ServerParam::DEFAULT_GOAL_DEPTH - bs,
                 -w),
        Size2D(ServerParam::DEFAULT_GOAL_DEPTH, w * 2.0));
    static Rect2D const goal_right(Vector2D(ServerParam::DEFAULT_PITCH_LENGTH * 0.5 + bs, -w),
                                   Size2D(ServerParam::DEFAULT_GOAL_DEPTH, w * 2.0));

    Vector2D const& p = M_ball.pos();
    if (goal_left.contains(p)) return BALL_GOAL_LEFT;
    if (goal_right.contains(p)) return BALL_GOAL_RIGHT;
    if (!pitch.contains(p)) return BALL_OUT_OF_FIELD;
    return BALL_IN_FIELD;
}

std::ostream& GlobalWorldModel::print(std::ostream& os) const {
    os << "coach world " << M_time << '\n';
    os << "Ball: " << M_ball.pos() << ' ' << M_ball.vel() << '\n';
    for (GlobalPlayerObject const& p : M_players) {
        p.print(os) << '\n';
    }
    return os << std::flush;
}

}  // namespace vesk
