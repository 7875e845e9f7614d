#pragma once

#include <Eigen/Dense>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loftdiarize {

class ThreadPool;

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;
using IntMatrix = Eigen::Matrix<int32_t, Eigen::Dynamic, Eigen::Dynamic>;
using Embeddings = std::vector<std::vector<float>>;

// One row per vector, as many columns as the first vector has.
Matrix toEigenMatrix(const Embeddings& embeddings);

// rows(A) x rows(B) cosine similarities; epsilon is added to each row norm. With
// forceDiagonal the entries (i, i) become 1.
Matrix cosineSimilarityMatrix(const Matrix& a, const Matrix& b, float epsilon, bool forceDiagonal = true);

// (x - min) / (max - min) over the whole matrix; a matrix of equal values becomes all ones.
Matrix minMaxNormalize(const Matrix& m);

// Min-max scaled self cosine affinity; one row gives [1].
Matrix cosineAffinityMatrix(const Matrix& embeddings);

// Neighbour mask keeping the p largest entries of each row (ties to the larger column). Matrices
// of 1024 rows or more rank their rows on `workers` threads; the result is the same for any count.
Matrix kNearestMask(const Matrix& a, int p, const std::string& method, unsigned workers = 1);
// 0/1 symmetric p-neighbour graph; p < 1 returns A.
Matrix affinityGraph(const Matrix& a, int p, unsigned workers = 1);
std::vector<uint8_t> reachableNodes(const Matrix& a, int start);
bool isFullyConnected(const Matrix& a);
// Unnormalised Laplacian diag(d) - W with W = A without its diagonal.
Matrix graphLaplacian(const Matrix& a);

struct EigengapResult {
    int32_t speakerCount = 0;
    Eigen::VectorXf eigenvalues;
    Eigen::VectorXf gaps;
};
EigengapResult eigengapSpeakerCount(const Matrix& a, int maxSpeakers);

enum class ModeDirection { down, along };
// Per column (down) or per row (along): the most frequent value (ties to the smaller)
// and the position of its last occurrence.
std::pair<IntMatrix, IntMatrix> integerMode(const IntMatrix& m, ModeDirection direction);
// Mode of a list, ties to the smaller value; 0 for an empty list.
int32_t modeOf(const std::vector<int32_t>& values);

// The step r of NMESC's subsampling of a matrix of `rows` rows to about `cap`: 1 when that
// would keep more than half the rows.
int subsampleFactor(int64_t rows, int cap);

// Estimates the speaker count and the neighbour count of the p-neighbour affinity graph.
class NMESC {
public:
    NMESC(const Matrix& matrix, int maxSpeakers, float maxPRatio, bool useSubsampling, int matrixSizeCap,
          bool sparseSearch, int sparseVolume, float fixedThreshold, bool majorityVote, bool parallel,
          unsigned workerCount);
    ~NMESC();

    // (speaker count, p for the full-size matrix). Call once.
    std::pair<int32_t, int32_t> estimate();
    // (ratio, speaker count) of one candidate.
    std::pair<float, int32_t> scorePValue(int p) const;
    std::vector<int32_t> buildPValueList();
    int subsampleMatrix(int cap);

    const Matrix& matrix() const { return matrix_; }
    const std::vector<int32_t>& pValueList() const { return pValueList_; }
    int32_t maxNeighbours() const { return maxNeighbours_; }

private:
    int32_t maxSpeakers_;
    float maxPRatio_;
    bool useSubsampling_;
    int32_t matrixSizeCap_;
    bool sparseSearch_;
    int32_t sparseVolume_;
    int32_t minP_ = 2;
    float fixedThreshold_;
    float epsilon_ = 1e-10f;
    int32_t maxNeighbours_ = 0;
    Matrix matrix_;
    std::vector<int32_t> pValueList_{2};
    bool majorityVote_;
    bool parallel_;
    std::unique_ptr<ThreadPool> pool_;
    // Columns of each row of `matrix_`, greatest first; set by estimate() for its candidates.
    std::vector<std::vector<int32_t>> ranking_;
};

// The graph of the first candidate after one that was fully connected, and its p.
std::pair<Matrix, int32_t> minimumConnectedGraph(const Matrix& matrix, int maxNeighbours,
                                                 const std::vector<int32_t>& pValueList);

} // namespace loftdiarize
