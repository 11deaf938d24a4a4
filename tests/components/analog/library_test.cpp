#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "components/analog/register_analog.h"
#include "core/core_classes.h"
#include "core/library_categories.h"
#include "core/library_file.h"

using namespace mx;

// The library panel offers the analog classes in their categories once the seed libraries are written.
TEST(AnalogLibraries, SeedListsPutEveryClassInItsCategory)
{
    RegisterCoreClasses();
    RegisterAnalogComponents();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("EXP_BIBO"));
    WriteMissingLibraries(folder);
    struct Category {
        int index;
        const char* file;
        std::vector<const char*> classes;
    };
    const Category categories[] = {
        {13, "Math.bib", {"TBTFormel", "TBTAdd", "TBTSub", "TBTMul", "TBTDiv", "TBTPolynom", "TBTMath"}},
        {15, "analog.bib", {"TBTSample", "TBTKorrekturtabelle"}},
        {44, "Vergleicher.bib", {"TBTAnalogVgl", "TBTTrigger", "TBTRangeCheck"}},
        {45, "Verstaerker.bib", {"TBTVerstaerker", "TBTGain", "TBTOffset", "TBTLimiter"}},
        {46, "AMUX.bib", {"TBTAnalogMux", "TBTAnalogDemux", "TBTRelais", "TBTRelais_2"}},
        {47, "Quellen.bib", {"TBTFest"}},
    };
    for (const Category& c : categories) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(QString::fromLatin1(LibraryCategory(c.index).FileName), QString::fromLatin1(c.file));
        TLibrary library;
        library.LoadFromFile(LibraryFilePath(folder, c.index));
        ASSERT_EQ(library.Count(), int(c.classes.size()));
        for (int i = 0; i < library.Count(); ++i)
            EXPECT_EQ(library.Entry(i)->ClassName(), c.classes[std::size_t(i)]);
    }
}
