/*
 * Narrows down each opponent's player type by ruling out types that cannot explain what two
 * consecutive views show. update() compares the latest view with the state stored from the one
 * before: it first sets per-view flags (turned, collided, kicker, referee), then uses them to
 * decide whether a kick distance or a velocity change may count as evidence, and finally names a
 * type once one is left. The evidence lies in each record's excluded list, which lasts from view
 * to view until the analysis restarts. Storing the current view has to come last, since the checks
 * need the older state.
 */
#include "vesk/world/player_type_analyzer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "vesk/param/player_param.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"
#include "vesk/world/global_world_model.h"

namespace vesk {

namespace {

// Marks a record that no view has filled yet. checkTurn() compares it exactly, so it must stay a
// value that no seen body direction can have.
constexpr double NO_BODY = -360.0;

// The server chooses the number of types; the records keep one entry per type, so a server
// announcing an absurd number must not make them huge.
constexpr int MAX_PLAYER_TYPES = 1000;

// Negative announcements become 0 and large ones 1000. Every excluded list takes its length from
// here, so a type id is valid as an index only below this count.
int typeCount() { return std::clamp(PlayerParam::i().playerTypes(), 0, MAX_PLAYER_TYPES); }

bool validUnum(int unum) { return 1 <= unum && unum <= GlobalWorldModel::MAX_UNUM; }

// The types the set holds that are still possible for d; skips ids beyond the records.
template <typename Fn>
void forEachOpenType(PlayerTypeAnalyzer::Data const& d, Fn fn) {
    // The callback may set excluded[id] for the id it is given, because that changes an entry and
    // not the length of the list. Ids that the type map lacks are not visited, so their entries
    // stay 0.
    for (auto const& [id, type] : PlayerTypeSet::i().playerTypeMap()) {
        if (0 <= id && id < static_cast<int>(d.excluded.size()) && d.excluded[id] == 0) {
            fn(id, type);
        }
    }
}

}  // namespace

// A new record believes type 0 and not -1, so conclude() leaves it alone until setUnknownType()
// opens the analysis. The invalid position keeps the player out of the kick and decay checks until
// a view has stored a real one.
PlayerTypeAnalyzer::Data::Data()
    : turned(false),
      referee(false),
      collided(false),
      kicker(false),
      pos(Vector2D::INVALIDATED),
      vel(0.0, 0.0),
      body(NO_BODY),
      excluded(typeCount(), 0),
      type(0) {}

// The exclusions must be wiped together with the type: the checks also gather marks while a type
// is believed, and those would otherwise count against the new one.
void PlayerTypeAnalyzer::Data::setUnknownType() {
    excluded.assign(typeCount(), 0);
    type = -1;
}

// The time -1 differs from that of any view at cycle 0 or later, so the first update() is not
// dismissed as a repeat.
PlayerTypeAnalyzer::PlayerTypeAnalyzer(GlobalWorldModel const& world)
    : M_world(world), M_updated_time(-1, 0), M_playmode(1) {}

// Refills both lists from the world model's own pointers, without copying players. It has to run
// before the checks of the same view, or they would work on the previous view's selection.
void PlayerTypeAnalyzer::takePlayersOnTheField() {
    // A player with a red card has left the field: he neither kicks nor collides, and his
    // motion tells nothing of his type.
    auto const take = [this](std::vector<GlobalPlayerObject const*> const& side,
                             std::vector<GlobalPlayerObject const*>& on_field) {
        on_field.clear();
        for (GlobalPlayerObject const* p : side) {
            if (!M_world.redCard(p->side(), p->unum())) on_field.push_back(p);
        }
    };
    bool const left = M_world.ourSide() == LEFT;
    take(left ? M_world.playersLeft() : M_world.playersRight(), M_teammates);
    take(left ? M_world.playersRight() : M_world.playersLeft(), M_opponents);
}

int PlayerTypeAnalyzer::heteroID(int unum) const {
    if (!validUnum(unum)) {
        std::cerr << "PlayerTypeAnalyzer::heteroID() Illegal unum " << unum << std::endl;
        return -1;
    }
    return M_opponent_data[unum - 1].type;
}

void PlayerTypeAnalyzer::reset(int unum) {
    if (!validUnum(unum)) {
        std::cerr << "player_type_analyzer " << __LINE__ << " Illegal unum = " << unum << std::endl;
        return;
    }
    M_opponent_data[unum - 1].setUnknownType();
}

PlayerTypeAnalyzer::Data const* PlayerTypeAnalyzer::teammate(int unum) const {
    return validUnum(unum) ? &M_teammate_data[unum - 1] : nullptr;
}

PlayerTypeAnalyzer::Data const* PlayerTypeAnalyzer::opponent(int unum) const {
    return validUnum(unum) ? &M_opponent_data[unum - 1] : nullptr;
}

void PlayerTypeAnalyzer::update() {
    GameTime const& now = M_world.time();
    if (M_updated_time == now) {
        return;
    }

    takePlayersOnTheField();
    std::size_t const types = static_cast<std::size_t>(typeCount());
    for (Data* records : {M_teammate_data, M_opponent_data}) {
        for (int i = 0; i < GlobalWorldModel::MAX_UNUM; ++i) {
            // The count can differ from the one at construction. Resizing keeps the marks already
            // made and adds new types as open: going from 1 to 18 entries keeps entry 0 and
            // appends 17 zeros.
            if (records[i].excluded.size() != types) records[i].excluded.resize(types, 0);
        }
    }

    // Only a view that directly follows the previous one shows one step of the motion model.
    bool const consecutive = followsDirectly(M_updated_time.cycle(), now.cycle()) ||
                             followsDirectly(M_updated_time.stopped(), now.stopped());
    // Must come after the comparison above, which still needs the previous view's time.
    M_updated_time = now;

    if (consecutive) {
        GameMode const& mode = M_world.gameMode();
        int const playmode = mode.getServerPlayMode();
        if (playmode != M_playmode) {
            // The referee may have placed players at the change; wait for one view in it.
            M_playmode = playmode;
        } else if (mode.isPlayersMoveFreely()) {
            // In any other case the view is still stored below, so that it can serve as the first
            // half of the next pair.
            analyze();
        }
    }
    // Runs for every new view, analysed or not, and only after the checks, which read the previous
    // positions and velocities it overwrites.
    updateLastData();
}

// The order matters: checkKick() reads the turned and collided flags, checkPlayerDecay() reads
// those and the kicker flag, and conclude() reads the referee flag and all exclusions.
void PlayerTypeAnalyzer::analyze() {
    checkTurn();
    checkReferee();
    checkCollisions();
    checkKick();
    checkPlayerDecay();
    conclude();
}

// A turn is a body direction more than half a degree away from the stored one. Flags are cleared
// for all records first, so a player absent from this view does not keep an old one.
void PlayerTypeAnalyzer::checkTurn() {
    for (int i = 0; i < GlobalWorldModel::MAX_UNUM; ++i) {
        M_teammate_data[i].turned = false;
        M_opponent_data[i].turned = false;
    }
    auto const mark = [](std::vector<GlobalPlayerObject const*> const& players, Data* records) {
        for (GlobalPlayerObject const* p : players) {
            if (!validUnum(p->unum())) continue;
            Data& d = records[p->unum() - 1];
            if (d.body != NO_BODY && std::fabs(d.body - p->body().degree()) > 0.5) {
                d.turned = true;
            }
        }
    };
    mark(teammates(), M_teammate_data);
    mark(opponents(), M_opponent_data);
}

// Flags opponents whom the referee may have moved, judged by where they stand now. The flag
// removes no type; it only keeps conclude() from settling on one in this view.
void PlayerTypeAnalyzer::checkReferee() {
    for (Data& d : M_opponent_data) d.referee = false;

    ServerParam const& sp = ServerParam::i();
    double const half_length = sp.pitchHalfLength();
    double const half_width = sp.pitchHalfWidth();
    // Both limits reach 2 beyond the penalty area. With a half length of 52.5 and an area 16.5
    // long and 40.32 wide they are 34 and 22.16.
    double const penalty_x = half_length - sp.penaltyAreaLength() - 2.0;
    double const penalty_y = sp.penaltyAreaWidth() * 0.5 + 2.0;
    GameMode const& mode = M_world.gameMode();
    bool const our_set_play = mode.isOurSetPlay(M_world.ourSide());
    Vector2D const& ball = M_world.ball().pos();

    for (GlobalPlayerObject const* p : opponents()) {
        if (!validUnum(p->unum())) continue;
        Data& d = M_opponent_data[p->unum() - 1];
        Vector2D const& pos = p->pos();
        // The referee clears the opponents out of the way of our restarts.
        if (our_set_play) {
            // The distance is squared, so 144 means within 12 of the ball.
            if (pos.dist2(ball) < 144.0 || (mode.type() == GameMode::GoalKick &&
                                            pos.absX() > penalty_x && pos.absY() < penalty_y)) {
                d.referee = true;
            }
        }
        if (pos.absX() > half_length + 3.0 || pos.absY() > half_width + 3.0) {
            d.referee = true;
        }
    }
}

// Flags opponents near enough to the ball, another player or a goal post that a collision may have
// altered their motion, which then says nothing about decay. Only opponents are flagged, as only
// their types are analysed.
void PlayerTypeAnalyzer::checkCollisions() {
    for (Data& d : M_opponent_data) d.collided = false;

    ServerParam const& sp = ServerParam::i();
    double const size = sp.defaultPlayerSize();
    // The limits are squared to match dist2(). With a player size of 0.3 and a ball size of 0.085,
    // contact with the ball counts below 0.405 between centres and contact with a player below
    // 0.62.
    double const ball_r2 = std::pow(size + sp.ballSize() + 0.02, 2);
    double const player_r2 = std::pow(size * 2.0 + 0.02, 2);
    double const post_r2 = std::pow(size + sp.goalPostRadius() + 2.0, 2);
    Vector2D const post(sp.pitchHalfLength() - sp.goalPostRadius(),
                        sp.goalHalfWidth() + sp.goalPostRadius());
    Vector2D const& ball = M_world.ball().pos();
    std::vector<GlobalPlayerObject const*> const& opps = opponents();

    for (GlobalPlayerObject const* p : opps) {
        if (!validUnum(p->unum())) continue;
        if (p->pos().dist2(ball) < ball_r2) M_opponent_data[p->unum() - 1].collided = true;
    }
    for (auto a = opps.begin(); a != opps.end(); ++a) {
        if (!validUnum((*a)->unum())) continue;
        for (auto b = a + 1; b != opps.end(); ++b) {
            // Starting at a + 1 visits each pair once. Two entries with the same number share one
            // record and are not taken as a collision.
            if (!validUnum((*b)->unum()) || (*a)->unum() == (*b)->unum()) continue;
            if ((*a)->pos().dist2((*b)->pos()) < player_r2) {
                M_opponent_data[(*a)->unum() - 1].collided = true;
                M_opponent_data[(*b)->unum() - 1].collided = true;
            }
        }
    }
    for (GlobalPlayerObject const* p : opps) {
        if (!validUnum(p->unum())) continue;
        Data& d = M_opponent_data[p->unum() - 1];
        if (d.collided) continue;
        for (GlobalPlayerObject const* mate : teammates()) {
            if (validUnum(mate->unum()) && mate->pos().dist2(p->pos()) < player_r2) {
                d.collided = true;
                break;
            }
        }
        if (d.collided) continue;
        // Absolute coordinates fold the four posts into one quadrant, so a single post position
        // covers them all.
        if (Vector2D(p->pos().absX(), p->pos().absY()).dist2(post) < post_r2) {
            d.collided = true;
        }
    }
}

// Finds who may have kicked the ball since the previous view, and rules out types with too short a
// reach when a lone opponent must have done it. All candidates keep the kicker flag, even when
// there are several, so that checkPlayerDecay() passes over them.
void PlayerTypeAnalyzer::checkKick() {
    static double S_max_kickable_area2 = -1.0;
    // Computed once and then kept for later calls. While the type map is empty the value stays at
    // -1, so no squared distance lies below it, nobody is a candidate, and the next call tries
    // again.
    if (S_max_kickable_area2 < 0.0) {
        for (auto const& entry : PlayerTypeSet::i().playerTypeMap()) {
            S_max_kickable_area2 =
                std::max(S_max_kickable_area2, std::pow(entry.second.kickableArea(), 2));
        }
    }

    for (int i = 0; i < GlobalWorldModel::MAX_UNUM; ++i) {
        M_teammate_data[i].kicker = false;
        M_opponent_data[i].kicker = false;
    }

    // From protocol 13 on the view marks who kicked in the last cycle: those are the kickers,
    // where the view marks any; otherwise they are guessed from where the players stood. The
    // mark also shows a kick that missed the ball, so whether the ball was kicked is still
    // told from its motion, and a marked player beyond every type's reach is no kicker.
    bool kicked_by[2][GlobalWorldModel::MAX_UNUM] = {};  // [0] teammates, [1] opponents
    bool marked = false;
    for (int team = 0; team < 2; ++team) {
        for (GlobalPlayerObject const* p : team == 0 ? teammates() : opponents()) {
            if (validUnum(p->unum()) && p->kicked()) {
                kicked_by[team][p->unum() - 1] = true;
                marked = true;
            }
        }
    }

    // Where the ball would be had nobody touched it, give or take its noise.
    ServerParam const& sp = ServerParam::i();
    Vector2D const& b = M_prev_ball.pos();
    Vector2D const& v = M_prev_ball.vel();
    Vector2D const predicted_pos = b + v;
    Vector2D const predicted_vel = v * sp.ballDecay();
    double const noise = sp.ballRand() * v.r();
    double const vel_noise = sp.ballDecay() * noise;
    Vector2D const& pos = M_world.ball().pos();
    Vector2D const& vel = M_world.ball().vel();
    // The noise is added before the decay, so the velocity's tolerance is the position's times the
    // decay. For a ball at (2, 0) with noise 0.05 and decay 0.94, x may move 1.9 to 2.1 and the
    // new x velocity may be 1.786 to 1.974. A ball at rest has no tolerance.
    bool const kicked = std::fabs(pos.x - predicted_pos.x) > noise ||
                        std::fabs(pos.y - predicted_pos.y) > noise ||
                        std::fabs(vel.x - predicted_vel.x) > vel_noise ||
                        std::fabs(vel.y - predicted_vel.y) > vel_noise;
    if (!kicked) {
        return;
    }

    int candidates = 0;
    Data* kicker = nullptr;
    // Reach is measured between the previous positions of player and ball, where the kick took
    // place. Without marks, a player who turned is left out, since the server accepts only one of
    // turn and kick per cycle. One mark on either team switches this guessing off for both.
    auto const candidate = [&](Data& d, bool marked_kicker) {
        bool const in_reach = d.pos.valid() && d.pos.dist2(b) < S_max_kickable_area2;
        return marked ? marked_kicker && in_reach : !d.turned && in_reach;
    };
    for (int i = 0; i < GlobalWorldModel::MAX_UNUM; ++i) {
        if (candidate(M_teammate_data[i], kicked_by[0][i])) {
            M_teammate_data[i].kicker = true;
            ++candidates;
        }
        if (candidate(M_opponent_data[i], kicked_by[1][i])) {
            M_opponent_data[i].kicker = true;
            ++candidates;
            kicker = &M_opponent_data[i];
        }
    }
    // Only a kick that nobody else can have made tells how far the kicker reaches.
    if (candidates != 1 || kicker == nullptr || kicker->collided) {
        return;
    }
    // If the kicker stood 1.15 from the ball, a type with a kickable area of 1.085 is ruled out
    // and one with 1.2 stays. The 0.001 below absorbs rounding.
    double const d = b.dist(kicker->pos);
    Data& k = *kicker;
    forEachOpenType(k, [&k, d](int id, PlayerType const& type) {
        if (type.kickableArea() + 0.001 < d) k.excluded[id] = 1;
    });
}

// Tests each open type's decay against the velocities of an opponent who turned and was neither
// kicking nor colliding.
void PlayerTypeAnalyzer::checkPlayerDecay() {
    double const rand = ServerParam::i().playerRand();
    for (GlobalPlayerObject const* p : opponents()) {
        if (!validUnum(p->unum())) continue;
        Data& d = M_opponent_data[p->unum() - 1];
        // A player who turned did not dash: only decay and noise moved him.
        if (d.collided || d.kicker || !d.turned || !d.pos.valid()) continue;
        // Less than 0.01 of movement is too little to judge by.
        if (d.pos.dist2(p->pos()) < 0.0001) continue;
        double const noise = rand * d.vel.r();
        // A player who was almost at rest has next to no velocity to decay, so his new one would
        // not tell the types apart.
        if (noise < 1.0e-05) continue;

        Vector2D const& u = p->vel();
        Vector2D const& w = d.vel;
        forEachOpenType(d, [&d, &u, &w, noise](int id, PlayerType const& type) {
            double const k = type.playerDecay();
            // The server adds noise to the old velocity w and then multiplies by the decay k, so
            // (u - k * w) / k gives back the noise, which each coordinate bounds. With w.x = 0.5,
            // noise up to 0.05 and u.x = 0.2, a decay of 0.4 needs noise 0 and stays, while 0.5
            // needs -0.1 and is ruled out.
            if (std::fabs((u.x - k * w.x) / k) > noise + 1.0e-07 ||
                std::fabs((u.y - k * w.y) / k) > noise + 1.0e-07) {
                d.excluded[id] = 1;
            }
        });
    }
}

// Turns the exclusions into a type for opponents still at -1. A type once settled is not changed
// by later marks, only by reset() or by the player being seen as goalie.
void PlayerTypeAnalyzer::conclude() {
    for (GlobalPlayerObject const* p : opponents()) {
        int const unum = p->unum();
        if (!validUnum(unum)) {
            std::cerr << "player_type_analyzer " << __LINE__ << " Illegal uniform number " << unum
                      << std::endl;
            continue;
        }
        Data& d = M_opponent_data[unum - 1];
        // A goalie plays the default type, so no evidence is needed and any earlier type is
        // overwritten.
        if (p->goalie()) {
            d.type = Hetero_Default;
            continue;
        }
        if (d.type != -1 || d.referee) continue;

        int open = 0;
        int open_type = -1;
        // Counts by list index, so an id without an entry in the type map also counts as open.
        for (std::size_t id = 0; id < d.excluded.size(); ++id) {
            if (d.excluded[id] == 0) {
                ++open;
                open_type = static_cast<int>(id);
            }
        }
        if (open == 0) {
            std::cout << M_world.time() << ' ' << M_world.ourTeamName()
                      << " Coach: no player type for opponent " << unum << ". restart analysis."
                      << std::endl;
            // With no type left, some of the evidence must have been misleading, and since it
            // cannot be told which, all of it is dropped.
            d.setUnknownType();
        } else if (open == 1) {
            std::cout << M_world.time() << ' ' << M_world.ourTeamName()
                      << " Coach: determined opponent " << unum << " type = " << open_type
                      << std::endl;
            d.type = open_type;
        }
    }
}

// Keeps copies of the values and not the player pointers, so the next update() can compare against
// them after the world model has moved on.
void PlayerTypeAnalyzer::updateLastData() {
    M_prev_ball = M_world.ball();
    auto const store = [](std::vector<GlobalPlayerObject const*> const& players, Data* records) {
        for (GlobalPlayerObject const* p : players) {
            if (!validUnum(p->unum())) continue;
            Data& d = records[p->unum() - 1];
            d.pos = p->pos();
            d.vel = p->vel();
            d.body = p->body().degree();
        }
    };
    store(teammates(), M_teammate_data);
    store(opponents(), M_opponent_data);
}

}  // namespace vesk
