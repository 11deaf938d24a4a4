/*
 * Registers eight component classes, then attaches one shared file lister to the class names of
 * the two memories, so that the compiler can ask a memory object which data file it needs.
 */
#include "components/memory/register_memory.h"

#include "components/memory/int_ops.h"
#include "components/memory/memory.h"
#include "core/compiler.h"
#include "core/registry.h"

namespace mx {

void RegisterMemoryComponents()
{
    RegisterClass<TBTIntConv>();
    RegisterClass<TBTIntOp>();
    RegisterClass<TBTIntToBytes>();
    RegisterClass<TBTIntFromBytes>();
    RegisterClass<TBTIntBit>();
    RegisterClass<TBTIntCheckBit>();
    RegisterClass<TBTRAM>();
    RegisterClass<TBTROM>();
    // A compiled program reads the same hexadecimal file at run start.
    const auto hexFile = [](const TBauteil& object) {
        // An object that is not a memory, has loading switched off or has no file name yields an
        // empty list.
        const auto* memory = dynamic_cast<const TBTMemoryBase*>(&object);
        QStringList files;
        if (memory && memory->LoadAtStart && !memory->FileName.empty())
            files << memory->DataFile();
        return files;
    };
    RegisterCompileFiles("TBTRAM", hexFile);
    RegisterCompileFiles("TBTROM", hexFile);
}

} // namespace mx
