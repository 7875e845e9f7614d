// Clusters four hours of synthetic embeddings (28,800 windows, two a second, four speakers
// taking turns of 20 s) and exits with 0 when every window carries its speaker's label.
// Run by the clustering tests under an address-space limit.
#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ClusteringStrategy.h"

#include <malloc.h>

#include <cstdio>
#include <map>
#include <random>

using namespace loftdiarize;

int main()
{
    // Eight workers, as in the clustering benchmark, sharing two malloc arenas: each arena
    // reserves 64 MB of address space that it mostly never uses.
    setWorkerCount(8);
    mallopt(M_ARENA_MAX, 2);
    try {
        std::mt19937 rng(1);
        std::normal_distribution<float> normal;
        std::vector<std::vector<float>> centres(4, std::vector<float>(192));
        for (auto& centre : centres)
            for (float& v : centre)
                v = normal(rng);
        Embeddings e;
        std::vector<int32_t> truth;
        int speaker = 0;
        for (int i = 0; i < 28800; ++i) {
            if (i % 40 == 0)
                speaker = int(rng() % 4u);
            std::vector<float> x = centres[size_t(speaker)];
            for (float& v : x)
                v += 0.6f * normal(rng);
            e.push_back(std::move(x));
            truth.push_back(speaker);
        }
        const auto labels = makeClusteringStrategy("NMESC")->cluster(e);
        if (labels.size() != truth.size())
            return 1;
        std::map<int32_t, int32_t> forward, backward;
        for (size_t i = 0; i < labels.size(); ++i)
            if (forward.emplace(truth[i], labels[i]).first->second != labels[i]
                || backward.emplace(labels[i], truth[i]).first->second != truth[i])
                return 1;
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
