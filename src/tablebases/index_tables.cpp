#include "tablebases/index_tables.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Syzygy {

int BelowDiagonalCode[64];
int TriangleCode[64];
int KingPairCode[10][64];
uint64_t BinomialTable[6][64];
int PawnOrderCode[64];
uint64_t LeadPawnBase[6][64];
uint64_t LeadPawnSpan[6][4];

namespace {

bool king_step(int a, int b) { return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1; }

void init_diagonal_codes() {
    std::memset(BelowDiagonalCode, 0, sizeof BelowDiagonalCode);
    std::memset(TriangleCode, 0, sizeof TriangleCode);

    int code = 0;
    for (int s = 0; s < 64; ++s)
        if (below_diagonal(s))
            BelowDiagonalCode[s] = code++;

    code = 0;
    for (int s = 0; s < 28; ++s)
        if (below_diagonal(s) && (s & 7) <= 3)
            TriangleCode[s] = code++;
    for (int s = 0; s < 28; ++s)
        if (on_diagonal(s))
            TriangleCode[s] = code++;
}

void init_king_pairs() {
    std::memset(KingPairCode, 0, sizeof KingPairCode);
    std::vector<std::pair<int, int>> diagonal_pairs;
    int code = 0;
    for (int c = 0; c < 10; ++c)
        for (int s1 = 0; s1 < 28; ++s1) {
            if (TriangleCode[s1] != c || (c == 0 && s1 != 1))
                continue;
            for (int s2 = 0; s2 < 64; ++s2) {
                if (s2 == s1 || king_step(s1, s2))
                    continue;
                if (on_diagonal(s1)) {
                    if (above_diagonal(s2))
                        continue;
                    if (on_diagonal(s2)) {
                        diagonal_pairs.emplace_back(c, s2);
                        continue;
                    }
                }
                KingPairCode[c][s2] = code++;
            }
        }
    for (auto [c, s2] : diagonal_pairs)
        KingPairCode[c][s2] = code++;
}

void init_binomials() {
    std::memset(BinomialTable, 0, sizeof BinomialTable);
    for (int n = 0; n < 64; ++n)
        for (int k = 0; k < 6 && k <= n; ++k) {
            if (n == 0) {
                BinomialTable[k][n] = 1;
                continue;
            }
            uint64_t with = k > 0 ? BinomialTable[k - 1][n - 1] : 0;
            uint64_t without = k <= n - 1 ? BinomialTable[k][n - 1] : 0;
            BinomialTable[k][n] = with + without;
        }
}

void init_pawn_codes() {
    std::memset(PawnOrderCode, 0, sizeof PawnOrderCode);
    std::memset(LeadPawnBase, 0, sizeof LeadPawnBase);
    std::memset(LeadPawnSpan, 0, sizeof LeadPawnSpan);

    int code = 47;
    for (int f = 0; f < 4; ++f)
        for (int r = 1; r <= 6; ++r) {
            PawnOrderCode[r * 8 + f] = code--;
            PawnOrderCode[r * 8 + 7 - f] = code--;
        }

    for (int p = 1; p <= 5; ++p)
        for (int f = 0; f < 4; ++f) {
            uint64_t idx = 0;
            for (int r = 1; r <= 6; ++r) {
                int s = r * 8 + f;
                LeadPawnBase[p][s] = idx;
                idx += BinomialTable[p - 1][PawnOrderCode[s]];
            }
            LeadPawnSpan[p][f] = idx;
        }
}

} // namespace

void init_index_tables() {
    init_diagonal_codes();
    init_king_pairs();
    init_binomials();
    init_pawn_codes();
}

} // namespace Syzygy
