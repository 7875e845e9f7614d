/*
 * Pairs rows with columns, each used at most once, at the least total cost. linearSumAssignment
 * checks the size, turns a tall matrix on its side and hands it to a HungarianSolver, which shifts
 * a private copy of the costs until it can star one zero per row with no column used twice. The
 * solver's steps share that copy, the cover flags and the marks, and each augmenting path adds one
 * star. The stars are then read back as index pairs in the orientation of the caller's matrix.
 */
#include "loftdiarize/clustering/Hungarian.h"

#include <limits>
#include <stdexcept>

namespace loftdiarize {
namespace {

class HungarianSolver {
public:
    explicit HungarianSolver(const Matrix& cost)
        : cost_(cost)
        , rowUncovered_(size_t(cost.rows()), 1)
        , colUncovered_(size_t(cost.cols()), 1)
        , path_(IntMatrix::Zero(cost.rows() + cost.cols(), 2))
        , marks_(IntMatrix::Zero(cost.rows(), cost.cols()))
    {
    }

    // Needs rows <= cols, because the loop ends when as many columns hold a star as there are
    // rows. For {1,2},{1,3} step 1 gives {0,1},{0,2} and (0,0) is starred. adjust() then takes 1
    // from column 1, (0,1) is primed, and (1,0) starts a path that leaves stars at (0,1) and
    // (1,0), a cost of 3 rather than 4.
    const IntMatrix& solve()
    {
        const Eigen::Index r = cost_.rows(), c = cost_.cols();
        // Step 1: subtract each row's minimum.
        for (Eigen::Index i = 0; i < r; ++i)
            cost_.row(i).array() -= cost_.row(i).minCoeff();
        // Step 2: star independent zeros.
        for (Eigen::Index i = 0; i < r; ++i)
            for (Eigen::Index j = 0; j < c; ++j)
                if (cost_(i, j) == 0.0f && rowUncovered_[size_t(i)] && colUncovered_[size_t(j)]) {
                    marks_(i, j) = 1;
                    rowUncovered_[size_t(i)] = 0;
                    colUncovered_[size_t(j)] = 0;
                }
        // Step 2 used the covers only to keep two stars out of one row or column; step 3 has to
        // start with nothing covered.
        clearCovers();
        for (;;) {
            // Step 3: cover starred columns; done when every row has a star.
            Eigen::Index covered = 0;
            for (Eigen::Index j = 0; j < c; ++j) {
                bool starred = false;
                for (Eigen::Index i = 0; i < r && !starred; ++i)
                    starred = marks_(i, j) == 1;
                if (starred) {
                    colUncovered_[size_t(j)] = 0;
                    ++covered;
                }
            }
            if (covered >= r)
                return marks_;
            // Steps 4 and 6 until an augmenting path starts.
            for (;;) {
                Eigen::Index zr = -1, zc = -1;
                findUncoveredZero(zr, zc);
                if (zr < 0) {
                    adjust(); // step 6
                    continue;
                }
                marks_(zr, zc) = 2;
                Eigen::Index star = -1;
                for (Eigen::Index j = 0; j < c; ++j)
                    if (marks_(zr, j) == 1) {
                        star = j;
                        break;
                    }
                if (star >= 0) {
                    // Covering the row in place of its star's column keeps the star covered and
                    // may expose another zero in that column.
                    rowUncovered_[size_t(zr)] = 0;
                    colUncovered_[size_t(star)] = 1;
                    continue;
                }
                pathRow_ = int32_t(zr);
                pathCol_ = int32_t(zc);
                break;
            }
            augment(); // step 5
        }
    }

private:
    void clearCovers()
    {
        std::fill(rowUncovered_.begin(), rowUncovered_.end(), 1);
        std::fill(colUncovered_.begin(), colUncovered_.end(), 1);
    }

    void findUncoveredZero(Eigen::Index& row, Eigen::Index& col) const
    {
        for (Eigen::Index i = 0; i < cost_.rows(); ++i) {
            if (!rowUncovered_[size_t(i)])
                continue;
            for (Eigen::Index j = 0; j < cost_.cols(); ++j)
                if (colUncovered_[size_t(j)] && cost_(i, j) == 0.0f) {
                    row = i;
                    col = j;
                    return;
                }
        }
        row = col = -1;
    }

    // Uncovered cells drop by the smallest uncovered value, cells covered twice rise by it and the
    // rest keep theirs. This makes a new uncovered zero for the next search, while starred and
    // primed zeros, which are covered exactly once, stay zero.
    void adjust()
    {
        float smallest = std::numeric_limits<float>::max();
        for (Eigen::Index i = 0; i < cost_.rows(); ++i)
            for (Eigen::Index j = 0; j < cost_.cols(); ++j)
                if (rowUncovered_[size_t(i)] && colUncovered_[size_t(j)] && cost_(i, j) < smallest)
                    smallest = cost_(i, j);
        for (Eigen::Index i = 0; i < cost_.rows(); ++i)
            if (!rowUncovered_[size_t(i)])
                cost_.row(i).array() += smallest;
        for (Eigen::Index j = 0; j < cost_.cols(); ++j)
            if (colUncovered_[size_t(j)])
                cost_.col(j).array() -= smallest;
    }

    // The path alternates between a prime, the star in its column and the prime in that star's
    // row. Flipping every cell on it turns n stars into n + 1: a path of three cells swaps one
    // star for two. Covers and leftover primes are wiped because the next round covers columns
    // from the stars alone.
    void augment()
    {
        Eigen::Index count = 0;
        path_(0, 0) = pathRow_;
        path_(0, 1) = pathCol_;
        for (;;) {
            Eigen::Index starRow = -1;
            for (Eigen::Index i = 0; i < cost_.rows(); ++i)
                if (marks_(i, path_(count, 1)) == 1) {
                    starRow = i;
                    break;
                }
            if (starRow < 0)
                break;
            ++count;
            path_(count, 0) = int32_t(starRow);
            path_(count, 1) = path_(count - 1, 1);
            Eigen::Index primeCol = -1;
            for (Eigen::Index j = 0; j < cost_.cols(); ++j)
                if (marks_(starRow, j) == 2) {
                    primeCol = j;
                    break;
                }
            ++count;
            path_(count, 0) = path_(count - 1, 0);
            path_(count, 1) = int32_t(primeCol);
            if (primeCol < 0)
                break; // a star without a prime ends the path (cannot happen on a valid state)
        }
        for (Eigen::Index k = 0; k <= count; ++k) {
            if (path_(k, 1) < 0)
                continue;
            int32_t& mark = marks_(path_(k, 0), path_(k, 1));
            mark = mark == 1 ? 0 : 1;
        }
        clearCovers();
        for (Eigen::Index i = 0; i < marks_.rows(); ++i)
            for (Eigen::Index j = 0; j < marks_.cols(); ++j)
                if (marks_(i, j) == 2)
                    marks_(i, j) = 0;
    }

    Matrix cost_;
    std::vector<int32_t> rowUncovered_;
    std::vector<int32_t> colUncovered_;
    int32_t pathRow_ = 0;
    int32_t pathCol_ = 0;
    IntMatrix path_;
    // 0 is unmarked, 1 a starred zero and 2 a primed one; between rounds no row or column holds
    // two stars.
    IntMatrix marks_;
};

} // namespace

std::pair<std::vector<int32_t>, std::vector<int32_t>> linearSumAssignment(const Matrix& cost, int maxSize)
{
    if (cost.rows() > maxSize || cost.cols() > maxSize)
        throw std::runtime_error("Cost matrix size is too large.");
    std::pair<std::vector<int32_t>, std::vector<int32_t>> result;
    if (cost.rows() == 0 || cost.cols() == 0)
        return result;
    // The solver needs at least as many columns as rows. The marks are transposed back below, so
    // the pairs refer to the caller's rows and columns.
    const bool transposed = cost.cols() < cost.rows();
    const Matrix work = transposed ? Matrix(cost.transpose()) : cost;
    HungarianSolver solver(work);
    IntMatrix marks = solver.solve();
    if (transposed)
        marks.transposeInPlace();
    for (Eigen::Index i = 0; i < marks.rows(); ++i)
        for (Eigen::Index j = 0; j < marks.cols(); ++j)
            if (marks(i, j) == 1) {
                result.first.push_back(int32_t(i));
                result.second.push_back(int32_t(j));
            }
    return result;
}

} // namespace loftdiarize
