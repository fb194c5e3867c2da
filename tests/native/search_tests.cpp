// The search over configured runs: the families, each run searched once, refusals that do
// not stop the batch, a ranking that keeps within its bounds, and results that do not
// depend on the number of threads.
#include <doctest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/live_chain.h"
#include "corvane/live_rules.h"
#include "corvane/run_search.h"

namespace exact = corvane::exact;

namespace {

// Takes one small search space through the whole search: multiplier lists are combined with chips
// and resets into candidate runs, runs that play alike are dropped, the rest are solved, and those
// with figures are ranked. Positions tie the steps together: solved[i] belongs to candidates[i], a
// refused run keeps its place, and a ranking is a list of such indexes. Results from one job serve
// as the reference for those from four. The batch case at the end bypasses the space and solves
// hand-written configurations.
exact::SearchSpace small_space() {
    exact::SearchSpace space;
    space.initial_balance = 10000;  // 100.00
    space.goal = 2000;
    space.max_loss = 5000;
    space.chips = {10, 20, 500};  // 0.10, 0.20 and 5.00, whose first bet exceeds the loss limit
    space.progressions = {{"own", {1, 2, 4, 8, 16}}, {"own", {1, 2, 4}}, {"own", {1, 1, 2, 3}}};
    space.table_limit = 1.0;
    return space;
}

// A solved configuration of the given score and proven bound, for the ranking alone.
exact::Solved scored(double won, double bound) {
    exact::Solved solved;
    solved.figures.emplace();
    solved.figures->outcomes[0] = won;
    solved.figures->error_bound = bound;
    return solved;
}

}  // namespace

TEST_CASE("search: scores within each other's bounds keep the search's order") {
    constexpr double r = exact::kRankingResolution;
    std::vector<exact::Solved> solved = {
        scored(0.5 - 3 * r, 10 * r),  // known only roughly: tied with every score near 0.5
        scored(0.5, r / 1000),
        scored(0.5 + r / 2, r / 1000),  // higher, but within the resolution of the one before
        scored(0.7, r / 1000),          // wholly above the rest
        scored(0.5 - 3 * r, r / 1000),  // wholly below 0.5 and its neighbour
        exact::Solved{},                // refused
        scored(0.5 - 3 * r, r / 1000),
    };
    const std::vector<std::size_t> expected = {3, 0, 1, 2, 4, 6};
    CHECK(exact::ranking(solved, {}) == expected);
    // Any move of the scores within a hundredth of the resolution leaves the order as it is.
    for (std::size_t i : {1u, 2u, 4u}) solved[i].figures->outcomes[0] += (i % 2 ? r : -r) / 100;
    CHECK(exact::ranking(solved, {}) == expected);

    // The expected final balance is known to its bound times the largest final balance.
    exact::Criteria profit;
    profit.objective = exact::Objective::Profit;
    std::vector<exact::Solved> balances(3);
    for (std::size_t i = 0; i < balances.size(); ++i) {
        balances[i] = scored(0.5, r / 1000);
        balances[i].figures->mean_bound = r / 1000 * 12000;  // cents
    }
    balances[0].figures->expected_final_balance = 10000;
    balances[1].figures->expected_final_balance = 10000 + 12000 * r;  // within both widths
    balances[2].figures->expected_final_balance = 10000 + 12000 * 4 * r;
    CHECK(exact::ranking(balances, profit) == std::vector<std::size_t>{2, 0, 1});
}

TEST_CASE("search: the standard families, each list once") {
    const auto lists = exact::standard_progressions(4);
    std::vector<std::string> shown;
    for (const auto& list : lists) {
        std::string text = list.family;
        text += ':';
        for (auto m : list.multipliers) {
            text += ' ';
            text += std::to_string(m);
        }
        shown.push_back(text);
    }
    // A list is kept under the first family that yields it: 1 2 comes from doubling, so the +1
    // steps start at 1 2 3.
    CHECK(shown == std::vector<std::string>{"flat: 1", "Fibonacci: 1 1", "Fibonacci: 1 1 2",
                                            "Fibonacci: 1 1 2 3", "doubling: 1 2",
                                            "doubling: 1 2 4", "doubling: 1 2 4 8",
                                            "+1 steps: 1 2 3", "+1 steps: 1 2 3 4"});
    CHECK(exact::standard_progressions(0).empty());
}

TEST_CASE("search: a list is the same run as its cut where a losing streak runs dry") {
    // From 119.99, the highest balance a bet is made from, losing 1, 2, 4, 8 and 16 units
    // of 1.30 leaves 79.69, too little for 32 units (41.60) above the floor of 50.00,
    // although 32 units alone fit: every list longer than six multipliers plays the run of
    // the first six, stopping where the seventh would come.
    exact::RunConfig config{
        {10, 10000, 2000, 5000}, {1, 2, 4, 8, 16, 32, 64, 128}, 0, std::nullopt};
    CHECK(exact::played_multipliers(config) == std::vector<exact::Multiplier>{1, 2, 4, 8, 16, 32});
    const auto cut = [&](std::size_t length) {
        exact::RunConfig shorter = config;
        shorter.progression.resize(length);
        return exact::analyse_run(shorter);
    };
    const exact::RunFigures six = cut(6), seven = cut(7), five = cut(5);
    CHECK(six.outcomes == seven.outcomes);
    CHECK(six.expected_final_balance == seven.expected_final_balance);
    CHECK(six.outcomes != five.outcomes);  // five restarts where six stops
}

TEST_CASE("rules: the bet window holds exactly the balances the guard lets bet") {
    // Amounts in odd cents, so that the floor plus a stake and the target fall between
    // doubles; the table limit refuses the last multiplier from every balance.
    const exact::RunConfig config{{7, 10001, 777, 3333}, {1, 3, 9, 27}, 0, 1.0};
    const exact::LiveRules rules(config);
    for (std::size_t k = 0; k < rules.length(); ++k) {
        const exact::LiveRules::BetWindow window = rules.bet_window(k);
        CAPTURE(k);
        CHECK((window.lowest < window.highest) == (k < 3));
        for (exact::Cents balance = 10001 - 3333 - 100; balance <= 10001 + 777 + 100; ++balance) {
            CAPTURE(balance);
            CHECK(rules.may_bet(balance, k) ==
                  (window.lowest <= balance && balance < window.highest));
        }
    }
}

TEST_CASE("search: a run that plays the same multipliers as one searched is left out") {
    exact::RunConfig config{{10, 10000, 2000, 5000}, {1, 2, 4, 8, 16}, 3, std::nullopt};
    // A reset after 3 keeps play within the first three multipliers, so the last two never matter.
    CHECK(exact::played_multipliers(config) == std::vector<exact::Multiplier>{1, 2, 4});
    config.reset = 0;
    config.table_limit = 0.4;  // 0.1 x 8 is above it: the run stops at the fourth multiplier
    // The multiplier that breaks the limit is still listed, since the run stops on it; 4 stakes
    // exactly 0.4 and passes.
    CHECK(exact::played_multipliers(config) == std::vector<exact::Multiplier>{1, 2, 4, 8});

    const exact::Candidates found = exact::candidates(small_space());
    // Per chip: 1,2,4,8,16 with resets 1 to 4 and never, then 1,2,4 with resets 1, 2 and
    // never (all three played already: 1 / 1,2 / 1,2,4) and 1,1,2,3 (its reset 1 plays 1).
    // With the table limit 1.0 the 0.20 chip plays 1,2,4 at most: its never of 1,2,4,8,16
    // and its reset 4 play 1,2,4,8 (stopping at 8), the same run.
    std::vector<std::int64_t> resets_of_first_chip;
    for (const auto& candidate : found.searched) {
        if (candidate.chip == 0) resets_of_first_chip.push_back(candidate.config.reset);
    }
    // The first five come from 1,2,4,8,16 and the last three from 1,1,2,3; the list 1,2,4 adds
    // nothing, and 0 stands for never.
    CHECK(resets_of_first_chip == std::vector<std::int64_t>{1, 2, 3, 4, 0, 2, 3, 0});
    std::size_t chips_searched[3] = {};
    for (const auto& candidate : found.searched) ++chips_searched[candidate.chip];
    CHECK(chips_searched[1] == 7);
    CHECK(chips_searched[2] == 1);  // 5.00 plays only its first multiplier, 1, in every run
    // A list of n multipliers yields n runs, resets 1 to n - 1 and never. The 36 in all split into
    // 8 + 7 + 1 = 16 searched and 20 repeated.
    CHECK(found.searched.size() + found.repeated == 3 * (5 + 3 + 4));
}

namespace {

// The plain enumeration: every configuration's played multipliers formed on their own and
// kept in a set, one set per chip; a space's one reset is the only one, as given.
std::vector<std::string> plainly_searched(const exact::SearchSpace& space, std::size_t& repeated) {
    std::vector<std::string> kept;
    repeated = 0;
    for (std::size_t c = 0; c < space.chips.size(); ++c) {
        std::set<std::vector<exact::Multiplier>> seen;
        for (std::size_t p = 0; p < space.progressions.size(); ++p) {
            const auto& list = space.progressions[p].multipliers;
            const auto length = static_cast<std::int64_t>(list.size());
            std::vector<std::int64_t> resets;
            if (space.reset) {
                resets.push_back(*space.reset);
            } else {
                for (std::int64_t reset = 1; reset <= std::max<std::int64_t>(length, 1); ++reset)
                    resets.push_back(reset >= length ? 0 : reset);
            }
            for (const std::int64_t reset : resets) {
                const exact::RunConfig config{
                    {space.chips[c], space.initial_balance, space.goal, space.max_loss},
                    list,
                    reset,
                    space.table_limit};
                try {
                    if (!seen.insert(exact::played_multipliers(config)).second) {
                        ++repeated;
                        continue;
                    }
                } catch (const std::invalid_argument&) {
                }
                kept.push_back(std::to_string(c) + "/" + std::to_string(p) + "/" +
                               std::to_string(config.reset));
            }
        }
    }
    return kept;
}

}  // namespace

// Lists that share beginnings, one that the limit cuts in its middle, one with a
// multiplier of 0 and an empty one (refused by the batch, every reset searched), a chip
// whose first bet does not fit and one that cannot be played at all.
TEST_CASE("search: each run found once, as the plain enumeration finds it") {
    exact::SearchSpace space = small_space();
    space.chips = {10, 20, 40, 500, 0};
    space.progressions = {{"own", {1, 2}},       {"own", {1, 2, 5, 9}}, {"own", {1, 2, 0, 4}},
                          {"own", {}},           {"own", {1, 2, 5}},    {"own", {2, 1, 1}},
                          {"own", {1, 2, 5, 3}}, {"own", {1, 1, 1, 1}}, {"own", {1, 2, 5, 9, 1}}};
    for (const std::optional<double> limit :
         {std::optional<double>{}, std::optional<double>{0.5}, std::optional<double>{1.0}}) {
        // Every reset, then one pinned: below, at and past the lists' lengths.
        for (const std::optional<std::int64_t> pinned :
             {std::optional<std::int64_t>{}, std::optional<std::int64_t>{1},
              std::optional<std::int64_t>{3}, std::optional<std::int64_t>{4},
              std::optional<std::int64_t>{7}}) {
            space.table_limit = limit;
            space.reset = pinned;
            std::size_t repeated = 0;
            const std::vector<std::string> expected = plainly_searched(space, repeated);
            const exact::Candidates found = exact::candidates(space);
            std::vector<std::string> searched;
            for (const auto& candidate : found.searched) {
                searched.push_back(std::to_string(candidate.chip) + "/" +
                                   std::to_string(candidate.progression) + "/" +
                                   std::to_string(candidate.config.reset));
            }
            CHECK(searched == expected);
            CHECK(found.repeated == repeated);
        }
    }
}

TEST_CASE("search: refusals stay in the batch, the ranking keeps its bounds and order") {
    const exact::SearchSpace space = small_space();
    exact::BatchOptions options;
    options.jobs = 1;
    const exact::SearchResult serial = exact::search_runs(space, {}, options);
    options.jobs = 4;
    const exact::SearchResult threaded = exact::search_runs(space, {}, options);
    REQUIRE(serial.solved.size() == serial.candidates.size());
    REQUIRE(threaded.solved.size() == serial.solved.size());
    std::size_t refused = 0;
    for (std::size_t i = 0; i < serial.solved.size(); ++i) {
        const exact::Solved &one = serial.solved[i], &other = threaded.solved[i];
        CHECK(one.refusal == other.refusal);
        if (!one.figures) {
            ++refused;
            CHECK(one.refusal == exact::Refusal::CannotBet);
            CHECK(serial.candidates[i].config.amounts.base_unit == 500);
            continue;
        }
        CHECK(one.figures->outcomes == other.figures->outcomes);
        CHECK(one.figures->expected_bets == other.figures->expected_bets);
        CHECK(one.figures->distribution.empty());  // not kept by a search
    }
    CHECK(refused == 1);
    CHECK(serial.ranking == threaded.ranking);
    CHECK(serial.ranking.size() == serial.solved.size() - refused);
    for (std::size_t r = 1; r < serial.ranking.size(); ++r) {
        const exact::RunFigures& before = *serial.solved[serial.ranking[r - 1]].figures;
        const exact::RunFigures& after = *serial.solved[serial.ranking[r]].figures;
        const double reach = exact::score_width(before, exact::Objective::Won) +
                             exact::score_width(after, exact::Objective::Won);
        CHECK(before.outcomes[0] + reach >= after.outcomes[0]);
        if (before.outcomes[0] == after.outcomes[0])
            CHECK(serial.ranking[r - 1] < serial.ranking[r]);
    }

    exact::Criteria bounded;
    bounded.objective = exact::Objective::Profit;
    bounded.max_lost = 0.025;
    const std::vector<std::size_t> order = exact::ranking(serial.solved, bounded);
    REQUIRE(!order.empty());
    CHECK(order.size() < serial.ranking.size());
    for (std::size_t i = 0; i < serial.solved.size(); ++i) {
        if (!serial.solved[i].figures) continue;
        const bool kept = std::find(order.begin(), order.end(), i) != order.end();
        CHECK(kept == (serial.solved[i].figures->outcomes[1] <= 0.025));
    }
    for (std::size_t r = 1; r < order.size(); ++r) {
        const exact::RunFigures& before = *serial.solved[order[r - 1]].figures;
        const exact::RunFigures& after = *serial.solved[order[r]].figures;
        CHECK(before.expected_final_balance + exact::score_width(before, bounded.objective) +
                  exact::score_width(after, bounded.objective) >=
              after.expected_final_balance);
    }
}

TEST_CASE("batch: every run by index, a refused one among them") {
    std::vector<exact::RunConfig> configs = {
        {{10, 10000, 2000, 5000}, {1, 2, 4, 8}, 0, std::nullopt},
        {{10, 10000, 2000, 5000}, {}, 0, std::nullopt},  // no multiplier
        {{1, 1000000, 500000, 900000}, {1}, 0, std::nullopt},
        {{20, 10000, 2000, 5000}, {1, 1, 2, 3, 5}, 2, 1.0},
    };
    exact::BatchOptions options;
    // Low enough for the third run, with a base unit of one cent and a goal of 500000, to be
    // refused.
    options.max_states = 10000;
    for (std::size_t jobs : {1u, 3u}) {
        options.jobs = jobs;
        const std::vector<exact::Solved> solved = exact::analyse_runs(configs, options);
        REQUIRE(solved.size() == 4);
        CHECK(solved[0].figures);
        CHECK(solved[1].refusal == exact::Refusal::Config);
        CHECK(solved[2].refusal == exact::Refusal::StateSpaceTooLarge);
        CHECK(!solved[2].reason.empty());
        REQUIRE(solved[3].figures);
        CHECK(!solved[3].figures->distribution.empty());
        // The single call gets the same state limit, and its outcomes must match those of the
        // batch exactly.
        CHECK(solved[3].figures->outcomes ==
              exact::analyse_run(configs[3], options.max_states).outcomes);
    }
}
