// Endgame knowledge: the registry from material key to value and scaling
// functions, and the generic functions the material table picks by rule.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/types.h"
#include "eval/endgame_base.h"

namespace Eval {

// Owns the registered function objects, keyed by material key. Filled once
// at start-up and read-only afterwards.
class EndgameRegistry {
public:
    // Creates and registers every value and scaling function, each under the
    // material key of its code for both strong colours. An object already
    // registered under a key is replaced.
    void register_all();

    const EndgameBase<Value>* value_function(Key materialKey) const { return find(valueFunctions, materialKey); }
    const EndgameBase<ScaleFactor>* scale_function(Key materialKey) const { return find(scaleFunctions, materialKey); }

private:
    template <EndgameCode C>
    void add(const std::string& code);

    template <typename T>
    using FunctionMap = std::map<Key, std::unique_ptr<EndgameBase<T>>>;

    template <typename T>
    static const EndgameBase<T>* find(const FunctionMap<T>& map, Key materialKey) {
        const auto it = map.find(materialKey);
        return it == map.end() ? nullptr : it->second.get();
    }

    FunctionMap<Value> valueFunctions;
    FunctionMap<ScaleFactor> scaleFunctions;
};

extern EndgameRegistry Endgames;

// Fills Endgames; runs once at start-up after init_kpk_bitbase.
void register_endgames();

// Functions chosen by rule rather than by exact material, one per strong colour.
extern const Endgame<LoneKing> LoneKingValue[ColorCount];
extern const Endgame<BishopPawns> BishopPawnsScale[ColorCount];
extern const Endgame<QueenVsRookPawns> QueenVsRookPawnsScale[ColorCount];
extern const Endgame<PawnsOnly> PawnsOnlyScale[ColorCount];
extern const Endgame<PawnVsPawn> PawnVsPawnScale[ColorCount];

} // namespace Eval
