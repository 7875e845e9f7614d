/*
 * Tests online clustering from its parts up to whole streams: the assignment solver, the stitching
 * of new labels to old ones, the reduction of old rows to a fixed history, and the OnlineClusterer
 * that joins them. In the streaming tests each step passes the whole sequence so far, while the
 * clusterer keeps history, buffer start, full labels and votes between calls, so the order of
 * steps matters. The stream helpers record labels as they arrive and score them against the true
 * speakers.
 */
#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/Hungarian.h"
#include "loftdiarize/clustering/LabelMatching.h"
#include "loftdiarize/clustering/OnlineClusterer.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace loftdiarize;
using Ints = std::vector<int32_t>;

namespace {
// Builds a matrix from nested lists. The first row sets the width, so there must be at least one
// row and none may be longer than the first; the empty matrix is written as Matrix(0, 0) instead.
Matrix rows(std::initializer_list<std::initializer_list<float>> values)
{
    Matrix m(Eigen::Index(values.size()), Eigen::Index(values.begin()->size()));
    Eigen::Index r = 0;
    for (const auto& row : values) {
        Eigen::Index c = 0;
        for (float v : row)
            m(r, c++) = v;
        ++r;
    }
    return m;
}

OnlineClusterer streamClusterer()
{
    // The tests rely on these numbers: 100 rows of history and 150 of current buffer, 250
    // together, are behind the row counts they check, and 5 and 50 are behind the frame numbers of
    // the search schedule.
    return OnlineClusterer(8, 0.25f, 80.0f, -1.0f, 10, 100, 150, 3, 15, 5, 50, 3);
}

// Returns the text of the exception f throws, or an empty string when it throws none, so one
// comparison catches both a missing exception and a wrong message.
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
} // namespace

TEST(Hungarian, AssignmentTable)
{
    struct Case {
        Matrix cost;
        Ints rows, cols;
    };
    // In the second case taking the 0 in the middle would cost at least 6, while columns 1, 0, 2
    // cost 1 + 2 + 2 = 5. With three rows and two columns one row, here row 0, stays out of the
    // result. Equal costs must give the identity.
    const Case cases[] = {
        {rows({{7}}), {0}, {0}},
        {rows({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}), {0, 1, 2}, {1, 0, 2}},
        {rows({{1, 2}, {3, 1}, {0, 5}}), {1, 2}, {1, 0}},
        {rows({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}), {0, 1, 2}, {0, 1, 2}},
        {rows({{-3, 0, -1}, {0, -5, 0}, {-2, 0, -4}}), {0, 1, 2}, {0, 1, 2}},
        {rows({{3, 1, 9}, {1, 4, 9}}), {0, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        const auto [r, k] = linearSumAssignment(c.cost, 100);
        EXPECT_EQ(r, c.rows) << c.cost;
        EXPECT_EQ(k, c.cols) << c.cost;
    }
    EXPECT_EQ(messageOf([] { linearSumAssignment(Matrix::Zero(101, 3), 100); }), "Cost matrix size is too large.");
    EXPECT_TRUE(linearSumAssignment(Matrix(0, 0), 100).first.empty());
}

TEST(Hungarian, MatchesBruteForceOnRandomSquares)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> value(-9, 9);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 2 + trial % 4;
        Matrix cost(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                cost(i, j) = float(value(rng));
        const auto [r, k] = linearSumAssignment(cost, 100);
        // Totals are compared and not the assignments, since several can share the lowest cost.
        // The costs are small integers, which float adds exactly, so plain equality holds.
        float total = 0;
        for (size_t i = 0; i < r.size(); ++i)
            total += cost(r[i], k[i]);
        std::vector<int> perm(static_cast<size_t>(n));
        std::iota(perm.begin(), perm.end(), 0);
        float best = 1e9f;
        do {
            float t = 0;
            for (int i = 0; i < n; ++i)
                t += cost(i, perm[size_t(i)]);
            best = std::min(best, t);
        } while (std::next_permutation(perm.begin(), perm.end()));
        EXPECT_EQ(total, best) << cost;
    }
}

TEST(LabelMatching, StitchingTable)
{
    struct Case {
        Ints oldLabels, newLabels, expected;
    };
    // An empty history only compacts the new labels. In the third case new label 1 takes over old
    // 0 and new 0 takes over old 1, while 2 matches nothing old and stays a new speaker. In the
    // last one the stitched pair 99, 0 is compacted to 1, 0.
    const Case cases[] = {
        {{}, {3, 3, 5}, {0, 0, 1}},
        {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}},
        {{0, 0, 1, 1}, {1, 1, 0, 0, 0, 2}, {0, 0, 1, 1, 1, 2}},
        {{0, 0, 0}, {0, 0}, {0, 0}},
        {{99, 0}, {0, 1}, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stitchLabels(c.oldLabels, c.newLabels), c.expected);
    // Old label 99 passed in the table above; 100 is one too many for the cost matrix. The same
    // number among the new labels is accepted.
    EXPECT_EQ(messageOf([] { stitchLabels({100, 0}, {0, 1}); }), "Cost matrix size is too large.");
    EXPECT_NO_THROW(stitchLabels({0, 1}, {0, 100}));

    EXPECT_EQ(compactLabels({3, 3, 3, 4, 4, 5}), (Ints{0, 0, 0, 1, 1, 2}));
    EXPECT_EQ(compactLabels({7, 2, 7}), (Ints{1, 0, 1}));
    EXPECT_TRUE(labelHistogram({}).empty());
    EXPECT_EQ(labelHistogram({2, 0, 2}), (Ints{1, 0, 2}));
    EXPECT_EQ(countOccurrences({0, 0, 1}, {0, 1, 2}), (Ints{2, 1, 0}));
}

TEST(HistoryReduction, MergeQuantitiesAndTheirChecks)
{
    Ints three(50, 0);
    three.insert(three.end(), 50, 1);
    three.insert(three.end(), 10, 2);
    const Ints q = mergeQuantities(10, three, 12);
    ASSERT_EQ(q.size(), 3u);
    // Speaker 2 has 10 rows, fewer than the minimum of 12, so it gives up none and the other two
    // share the 10 removals. Removing 80 of the 110 would leave 30, below 3 x 12 = 36.
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(q[0] + q[1], 10);
    EXPECT_EQ(messageOf([&] { mergeQuantities(110, three, 12); }),
              "num_to_be_removed should be less than pre_clus_labels length - 1");
    EXPECT_EQ(messageOf([&] { mergeQuantities(80, three, 12); }),
              "The remaining embedding vectors should be more than 36");
}

TEST(HistoryReduction, RemovalDistributionProperties)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 200; ++trial) {
        const int speakers = 1 + int(rng() % 5);
        Ints removable(static_cast<size_t>(speakers));
        int total = 0;
        for (int32_t& r : removable) {
            r = int32_t(rng() % 40);
            total += r;
        }
        const int32_t keep = total == 0 ? 0 : int32_t(rng() % unsigned(total + 1));
        // The rows kept should be levelled: with 10 and 3 removable and 7 to keep, the first
        // speaker keeps 4 and the second all 3, so the removals are 6 and 0.
        const Ints q = distributeRemovals(removable, keep, speakers);
        ASSERT_EQ(q.size(), removable.size());
        EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), total - keep);
        int32_t lowestUncapped = INT32_MAX, highestKept = 0;
        for (size_t v = 0; v < q.size(); ++v) {
            EXPECT_GE(q[v], 0);
            EXPECT_LE(q[v], removable[v]);
            const int32_t kept = removable[v] - q[v];
            highestKept = std::max(highestKept, kept);
            if (q[v] > 0) // this speaker could have kept more
                lowestUncapped = std::min(lowestUncapped, kept);
        }
        // INT32_MAX is still there when nothing was removed, as with keep equal to total; then
        // there is no level to compare.
        if (lowestUncapped != INT32_MAX) {
            EXPECT_LE(highestKept - lowestUncapped, 1) << "kept counts level within one";
        }
    }
}

TEST(HistoryReduction, SpeakerMergingSteps)
{
    const Matrix affinity
        = rows({{1.0f, 0.3f, 0.7f}, {0.3f, 1.0f, 0.8f}, {0.7f, 0.3f, 0.7f}}); // column sums 2.0 1.6 2.2
    // Selection goes by column sums: the row sums, 2.0, 2.1 and 1.7, would pick 1 and 0 instead.
    // Merging away one row takes two, so a quantity of 1 selects two.
    const auto [selected, rest] = closestEmbeddings(affinity, 1);
    EXPECT_EQ(selected, (Ints{2, 0}));
    EXPECT_EQ(rest, (Ints{1}));
    const Matrix three = rows({{1, 1}, {5, 5}, {3, 3}});
    const auto [merged, labels] = mergeEmbeddings({2, 0}, three, {4, 4, 4});
    // The row not selected comes first and the average of the selected ones, (1 + 3) / 2 = 2, goes
    // last.
    EXPECT_EQ(merged, rows({{5, 5}, {2, 2}}));
    EXPECT_EQ(labels, (Ints{4, 4}));

    const Matrix embs = toEigenMatrix(clusteringtest::drawAround(2, 6, 8, 0.1f, 2));
    const Ints owners{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(reduceSpeaker(embs, 1, 0, owners).first.rows(), 6);
    // Speaker 1 owns six rows: five removals merge them into one, and a sixth would leave none.
    EXPECT_EQ(reduceSpeaker(embs, 1, 5, owners).first.rows(), 1);
    EXPECT_NE(messageOf([&] { reduceSpeaker(embs, 1, 6, owners); }).find("merge_quantity should not be larger"),
              std::string::npos);
}

TEST(HistoryReduction, FirstReductionThenRepeat)
{
    OnlineClusterer clusterer = streamClusterer();
    Ints labels(250);
    for (int i = 0; i < 250; ++i)
        labels[size_t(i)] = (i / 25) % 2;
    clusterer.setFullLabels(labels);
    const Matrix embeddings = toEigenMatrix(clusteringtest::drawAround(2, 130, 16, 0.1f, 5));
    Ints indexes(260);
    std::iota(indexes.begin(), indexes.end(), 0);
    // Of 260 rows the newest 150 stay as the buffer, which puts its start at 110. The 110 rows
    // before it shrink to 100, and the two parts stacked give 250.
    const auto [stacked, isUpdate] = clusterer.reduceHistory(embeddings, indexes);
    EXPECT_TRUE(isUpdate);
    EXPECT_EQ(clusterer.historyEmbeddings().rows(), 100);
    EXPECT_EQ(stacked.rows(), 250);
    EXPECT_TRUE(stacked.bottomRows(150).isApprox(embeddings.bottomRows(150)));
    EXPECT_EQ(clusterer.bufferStart(), 110);
    EXPECT_EQ(clusterer.segmentsSeen(), 260);

    const Matrix history = clusterer.historyEmbeddings();
    const auto [again, update] = clusterer.reduceHistory(embeddings, indexes);
    EXPECT_FALSE(update);
    EXPECT_EQ(clusterer.historyEmbeddings(), history);
    EXPECT_EQ(again.rows(), 250);
    EXPECT_EQ(clusterer.bufferStart(), 110);

    // A boundary 151 segments further on is too far.
    Ints far(301);
    // Of these 301 rows the newest 150 begin at position 151, index 261, which is 151 past the
    // stored start of 110.
    std::iota(far.begin(), far.end(), 110);
    const Matrix farRows = toEigenMatrix(clusteringtest::drawAround(1, 301, 16, 0.1f, 6));
    EXPECT_NE(messageOf([&] { clusterer.reduceHistory(farRows, far); }).find("new_emb_n should be less than or equal"),
              std::string::npos);
    OnlineClusterer fresh = streamClusterer();
    fresh.setFullLabels(labels);
    Ints gappy = indexes;
    // Index 110, the buffer start found above, now appears nowhere in the list.
    gappy[110] = 999;
    gappy.back() = 259;
    EXPECT_EQ(messageOf([&] { fresh.reduceHistory(embeddings, gappy); }), "Label not found in matrix");
}

TEST(HistoryReduction, CurrentBufferRepeatsItsLastRow)
{
    OnlineClusterer clusterer = streamClusterer();
    Ints labels(250, 0);
    clusterer.setFullLabels(labels);
    Ints indexes(260);
    std::iota(indexes.begin(), indexes.end(), 0);
    const Matrix embeddings = toEigenMatrix(clusteringtest::drawAround(1, 260, 4, 0.1f, 1));
    clusterer.reduceHistory(embeddings, indexes); // buffer starts at 110
    // The 200 rows end at index 199, so only 90 of them lie at or after 110. They fill rows 0 to
    // 89, and the other 60 repeat the last one to keep the buffer at 150.
    const Matrix buffer
        = clusterer.currentBuffer(embeddings.topRows(200), Ints(indexes.begin(), indexes.begin() + 200));
    ASSERT_EQ(buffer.rows(), 150);
    EXPECT_EQ(buffer.row(149), embeddings.row(199));
    EXPECT_EQ(buffer.row(89), embeddings.row(199));
}

TEST(OnlineClusterer, VotesAndCaps)
{
    OnlineClusterer clusterer = streamClusterer();
    struct Case {
        Ints before;
        int32_t vote;
        int32_t expected;
    };
    // The most frequent among the remembered votes and the new one wins; when 2, 3 and 4 occur
    // once each the answer is 2.
    for (const Case& c : {Case{{1, 2}, 2, 2}, Case{{2, 3}, 4, 2}, Case{{3, 4}, 4, 4}}) {
        clusterer.setVotes(c.before, {2});
        EXPECT_EQ(clusterer.voteSpeakerCount(c.vote), c.expected);
    }
    // A first step of two clear speakers labels everything 0: the count is capped at 1.
    const auto e = clusteringtest::drawAround(2, 5, 16, 0.05f, 3);
    Ints indexes(10);
    std::iota(indexes.begin(), indexes.end(), 0);
    EXPECT_EQ(clusterer.clusterStep(toEigenMatrix(e), indexes, 0), Ints(10, 0));

    OnlineClusterer single = streamClusterer();
    EXPECT_EQ(single.clusterStep(toEigenMatrix({{1.0f, 2.0f}}), {0}, 0), (Ints{0}));
    EXPECT_EQ(single.countVotes(), (Ints{1}));
    EXPECT_EQ(single.pVotes(), (Ints{2}));

    OnlineClusterer big = streamClusterer();
    Ints many(251);
    std::iota(many.begin(), many.end(), 0);
    EXPECT_NE(messageOf([&] {
                  big.clusterStep(toEigenMatrix(clusteringtest::drawAround(1, 251, 4, 0.1f, 1)), many, 0);
              }).find("larger than the total processing buffer size"),
              std::string::npos);
    // 250 rows, history plus buffer, just fit. The same clusterer is used again, so the rejected
    // step must leave it usable.
    many.pop_back();
    EXPECT_EQ(big.clusterStep(toEigenMatrix(clusteringtest::drawAround(1, 250, 4, 0.1f, 1)), many, 0).size(), 250u);
}

TEST(OnlineClusterer, VotedCountNeverExceedsTheRows)
{
    OnlineClusterer clusterer = streamClusterer();
    // At least two fives outlast the new vote, so 5 wins whatever this step counts.
    clusterer.setVotes({5, 5, 5}, {2});
    const auto e = clusteringtest::drawAround(3, 1, 16, 0.05f, 3);
    // Frame index 100 allows 7 speakers and the votes remember 5; three rows give at most 3 labels.
    EXPECT_NO_THROW(clusterer.clusterStep(toEigenMatrix(e), {0, 1, 2}, 100));
}

TEST(OnlineClusterer, CumulativeStepsRunIntoReductionMode)
{
    clusteringtest::SeededRun seeded(8);
    OnlineClusterer clusterer = streamClusterer();
    // 40 steps of 9 windows; the speaker changes every 3 steps. Goes past 250 rows into reduction.
    const auto a = clusteringtest::drawAround(1, 400, 32, 0.03f, 1);
    const auto b = clusteringtest::drawAround(1, 400, 32, 0.03f, 2);
    Embeddings sequence;
    Ints indexes, owner;
    Ints previous;
    for (int step = 0; step < 40; ++step) {
        const int speaker = (step / 3) % 2;
        for (int i = 0; i < 9; ++i) {
            sequence.push_back((speaker == 0 ? a : b)[size_t(sequence.size())]);
            indexes.push_back(int32_t(indexes.size()));
            owner.push_back(speaker);
        }
        // The last argument is the index of the first window of this step. The sequence passes 250
        // rows in the 28th step, 28 x 9 = 252, and ends at 360.
        const Ints labels = clusterer.clusterStep(toEigenMatrix(sequence), indexes, int32_t(indexes.size()) - 9);
        ASSERT_EQ(labels.size(), indexes.size()) << step;
        previous = labels;
    }
    EXPECT_TRUE(clusterer.onlineMode());
    EXPECT_EQ(clusterer.historyEmbeddings().rows(), 100);
    EXPECT_EQ(clusterer.fullLabels().size(), indexes.size());
    EXPECT_EQ(compactLabels(previous), previous);
    // Through the reduction the two speakers keep two labels: every row carries its speaker's.
    std::map<int, std::map<int32_t, int>> votes; // speaker -> label -> rows
    for (size_t i = 0; i < previous.size(); ++i)
        ++votes[owner[i]][previous[i]];
    ASSERT_EQ(votes.size(), 2u);
    std::map<int, int32_t> labelOf;
    for (const auto& [speaker, counts] : votes) {
        int agreeing = 0, total = 0;
        for (const auto& [label, n] : counts) {
            total += n;
            if (n > agreeing) {
                agreeing = n;
                labelOf[speaker] = label;
            }
        }
        EXPECT_EQ(agreeing, total) << "speaker " << speaker;
    }
    EXPECT_NE(labelOf[0], labelOf[1]);
}

namespace {
struct StreamCase {
    const char* name;
    int speakers;
    int stepsPerTurn;
    int windowsPerStep;
    int steps;
};

struct StreamRun {
    Ints truth, live;
    std::vector<Ints> countVotes;
};

// Feeds the clusterer as the streaming diarizer does: every step appends a chunk's windows to
// the sequence and clusters the whole sequence; the live label of a window is its label in the
// step that brought it.
StreamRun runStream(const StreamCase& c, uint32_t seed)
{
    const int total = c.steps * c.windowsPerStep;
    const auto pool = clusteringtest::drawAround(c.speakers, total, 32, 0.15f, seed);
    OnlineClusterer clusterer = streamClusterer();
    StreamRun run;
    Embeddings sequence;
    Ints indexes;
    std::vector<int> used(size_t(c.speakers), 0);
    for (int step = 0; step < c.steps; ++step) {
        const int speaker = (step / c.stepsPerTurn) % c.speakers;
        for (int i = 0; i < c.windowsPerStep; ++i) {
            // The pool holds total rows per speaker, so speaker s starts at s * total and cannot
            // run out; used counts what each speaker has taken.
            sequence.push_back(pool[size_t(speaker * total + used[size_t(speaker)]++)]);
            indexes.push_back(int32_t(indexes.size()));
            run.truth.push_back(speaker);
        }
        const int32_t frameIndex = int32_t(indexes.size()) - c.windowsPerStep;
        const Ints labels = clusterer.clusterStep(toEigenMatrix(sequence), indexes, frameIndex);
        run.live.insert(run.live.end(), labels.end() - c.windowsPerStep, labels.end());
        run.countVotes.push_back(clusterer.countVotes());
    }
    return run;
}

// Share of windows from `from` on whose label agrees with the truth under the best one-to-one renaming.
double agreement(const Ints& truth, const Ints& labels, size_t from)
{
    const int32_t n
        = 1 + std::max(*std::max_element(truth.begin(), truth.end()), *std::max_element(labels.begin(), labels.end()));
    // Cells hold minus the number of matching windows, so the cheapest assignment has the most
    // hits. A surplus label pairs with an empty column and its windows count as misses: truth 0 0
    // 1 1 against labels 1 1 0 2 gives 3 / 4. from must stay below the number of windows, or the
    // share divides by zero.
    Matrix cost = Matrix::Zero(n, n);
    for (size_t i = from; i < truth.size(); ++i)
        cost(labels[i], truth[i]) -= 1.0f;
    const auto [r, k] = linearSumAssignment(cost, 100);
    double hits = 0;
    for (size_t i = 0; i < r.size(); ++i)
        hits -= cost(r[i], k[i]);
    return hits / double(truth.size() - from);
}
} // namespace

TEST(OnlineClusterer, LiveLabelsSeparateWellSeparatedSpeakers)
{
    const StreamCase cases[] = {
        {"two speakers, turns of 4 steps", 2, 4, 6, 70},
        {"two speakers, turns of 2 steps", 2, 2, 7, 60},
        {"three speakers, turns of 3 steps", 3, 3, 6, 75},
        {"two speakers, short stream", 2, 3, 6, 25},
    };
    for (const StreamCase& c : cases) {
        clusteringtest::SeededRun seeded(4);
        const StreamRun run = runStream(c, 17);
        std::string votes; // the newest count vote of every step
        for (const Ints& v : run.countVotes)
            votes += std::to_string(v.back()) + " ";
        // Scoring starts after two full rounds of turns: 2 x 2 x 4 x 6 = 96 windows of 420 in the
        // first case. The short stream, 150 windows, stays below the 250 rows that the others
        // pass.
        const size_t from = size_t(2 * c.speakers * c.stepsPerTurn * c.windowsPerStep);
        EXPECT_GE(agreement(run.truth, run.live, from), 0.9) << c.name << "\nvotes " << votes;
    }
}

TEST(OnlineClusterer, OneSpeakerAloneKeepsOneLabel)
{
    clusteringtest::SeededRun seeded(4);
    const StreamRun run = runStream({"one speaker", 1, 1, 6, 70}, 23);
    EXPECT_EQ(clusteringtest::distinct(Ints(run.live.begin() + 30, run.live.end())), 1u);
}

TEST(OnlineClusterer, NeighbourSearchSchedule)
{
    clusteringtest::SeededRun seeded(4);
    const auto e = clusteringtest::drawAround(2, 30, 16, 0.1f, 3);
    const Matrix all = toEigenMatrix(e);
    // Feeds the same 20 rows every time, so that only the frame number changes, and returns how
    // many neighbour votes are remembered.
    auto stepAt = [&](OnlineClusterer& clusterer, int32_t frame) {
        Ints indexes(20);
        std::iota(indexes.begin(), indexes.end(), 0);
        clusterer.clusterStep(all.topRows(20), indexes, frame);
        return clusterer.pVotes().size();
    };
    // Steps of six windows: each passes a multiple of 5 and searches; the seed gives way to the first search.
    OnlineClusterer chunked = streamClusterer();
    EXPECT_EQ(stepAt(chunked, 0), 1u);
    EXPECT_EQ(stepAt(chunked, 6), 2u);
    EXPECT_EQ(stepAt(chunked, 12), 3u);
    EXPECT_EQ(stepAt(chunked, 18), 3u); // the window keeps three
    // 45 searches; 47 passes no multiple; 50 is past the refresh limit.
    OnlineClusterer late = streamClusterer();
    EXPECT_EQ(stepAt(late, 47), 1u);
    EXPECT_EQ(late.pVotes(), (Ints{2}));
    // The comma operator runs the step first and then copies the votes; the later steps must leave
    // them equal to this copy.
    const Ints seeded45 = (stepAt(late, 45), late.pVotes());
    EXPECT_EQ(seeded45.size(), 1u);
    stepAt(late, 47);
    stepAt(late, 50);
    stepAt(late, 56);
    EXPECT_EQ(late.pVotes(), seeded45);
}
