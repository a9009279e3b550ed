// The script machine's records: an AI resource (its instance, model and own variables), function code
// blocks, function tables and variable sets; the choice byte picks the game (choice % 3) and the reader
// (choice / 3).
#include "LoadedResource.h"
#include "Reader.h"
#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"

KARNWICK_FUZZ_READER(script_records) {
    namespace R = Engine::Resource;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static const R::Deserializer readers[] = {Engine::AI::LoadModel, Engine::AI::LoadFunctionCode,
                                              Engine::AI::LoadFunctionTable, Engine::AI::LoadVariables,
                                              Engine::AI::LoadModelItems};
    const std::size_t reader = input.choice / 3 % std::size(readers);
    Karnwick::Fuzz::LoadAsResource(input.data, Karnwick::Fuzz::GameOfChoice(input.choice), readers[reader]);
    return 0;
}
