// Two runs on the same results: the classes of a spin, the joint chain's diagonal for one
// run twice, its sides against the run alone, and sampled pairs that do not depend on the
// number of threads.
#include <doctest.h>

#include <array>
#include <cmath>

#include "corvane/joint_chain.h"

namespace exact = corvane::exact;

namespace {

exact::RunConfig small_run() { return {{100, 3000, 1200, 2000}, {1, 2, 4}, 0, std::nullopt}; }

}  // namespace

TEST_CASE("compare: the classes of a spin add up to the wheel") {
    CHECK(exact::overlap_classes(0, 0) == std::array<int, 4>{13, 0, 0, 24});
    CHECK(exact::overlap_classes(0, 5) == std::array<int, 4>{0, 13, 13, 11});
    CHECK_THROWS_AS(exact::overlap_classes(-1, 0), exact::ConfigError);
}

TEST_CASE("compare: one run twice stays on the diagonal and each side is the run alone") {
    const exact::RunConfig run = small_run();
    const exact::JointFigures found = exact::analyse_pair({run, 0}, {run, 0});
    const exact::RunFigures alone = exact::analyse_run(run);
    const double allowed = found.error_bound + alone.error_bound;
    for (int w = 0; w < 4; ++w) {
        for (int x = 0; x < 4; ++x) {
            if (w != x) CHECK(found.joint[w][x] == 0.0);
        }
        CHECK(std::fabs(found.sides[0].outcomes[w] - alone.outcomes[w]) <= allowed);
        CHECK(std::fabs(found.sides[1].outcomes[w] - alone.outcomes[w]) <= allowed);
    }
    CHECK(found.b_ahead == 0.0);
    CHECK(std::fabs(found.equal - 1.0) <= found.error_bound);
}

TEST_CASE("compare: sampled pairs are the same on one thread and on four") {
    exact::RunConfig other = small_run();
    other.reset = 2;
    exact::SectionPlay fixed, moving;
    moving.moving = true;
    moving.scan_times = 1;
    const exact::PairSample one =
        exact::sample_pairs(small_run(), fixed, other, moving, 9000, 5, 1);
    const exact::PairSample four =
        exact::sample_pairs(small_run(), fixed, other, moving, 9000, 5, 4);
    CHECK(one.joint == four.joint);
    CHECK(one.difference == four.difference);
    CHECK(one.a_ahead + one.equal + one.b_ahead == 9000);
}
