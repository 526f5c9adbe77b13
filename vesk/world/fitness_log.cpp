/*
 * Turns the world model's fitness estimates into CSV rows. A successful open must come before
 * write, which otherwise returns without writing a row.
 */
#include "vesk/world/fitness_log.h"

#include "vesk/world/global_world_model.h"

namespace vesk {

// The names stand in the order of the values in write's row format, so the two must change
// together.
const char FitnessLog::HEADER[] = "cycle,stopped,side,unum,type,stamina,effort,recovery,capacity";

bool FitnessLog::open(std::string const& path) {
    // Mode "w" empties a file already at this path, and reset closes one held from an earlier
    // open.
    M_file.reset(std::fopen(path.c_str(), "w"));
    if (!M_file) return false;
    std::fprintf(M_file.get(), "%s\n", HEADER);
    return true;
}

void FitnessLog::write(GlobalWorldModel const& world) {
    if (!M_file || world.seeTime().cycle() < 0) return;
    GameTime const& t = world.time();
    for (SideID side : {LEFT, RIGHT}) {
        for (int unum = 1; unum <= GlobalWorldModel::MAX_UNUM; ++unum) {
            FitnessEstimator::Fitness const* f = world.fitness().fitness(side, unum);
            if (!f) continue;
            std::fprintf(M_file.get(), "%ld,%ld,%c,%d,%d,%.6g,%.6g,%.6g,%.6g\n", t.cycle(),
                         t.stopped(), side == LEFT ? 'l' : 'r', unum,
                         world.fitness().type(side, unum), f->stamina, f->effort, f->recovery,
                         f->capacity);
        }
    }
    // A coach that is killed loses at most the rows of the current view.
    std::fflush(M_file.get());
}

}  // namespace vesk
