/*
 * Checks the analog classes as the library panel and the drawing sheet need them. The first test
 * writes the seed libraries into an empty folder, reads them back and compares their entries with
 * the expected classes. The second creates the same 21 classes by name and paints their symbols. A
 * class added to the analog group belongs in both lists.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "components/analog/register_analog.h"
#include "core/core_classes.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/registry.h"

using namespace mx;

// The library panel offers the analog classes in their categories once the seed libraries are written.
TEST(AnalogLibraries, SeedListsPutEveryClassInItsCategory)
{
    RegisterCoreClasses();
    RegisterAnalogComponents();
    QTemporaryDir dir;
    // The folder does not exist yet, so WriteMissingLibraries has to create it and finds no
    // library that it could leave alone.
    const QString folder = dir.filePath(QStringLiteral("EXP_BIBO"));
    WriteMissingLibraries(folder);
    struct Category {
        int index;
        const char* file;
        std::vector<const char*> classes;
    };
    // The order within a category counts as well, because entries are compared position by
    // position.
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
        // The count is asserted first, so the loop cannot read past the end of either list.
        ASSERT_EQ(library.Count(), int(c.classes.size()));
        for (int i = 0; i < library.Count(); ++i)
            EXPECT_EQ(library.Entry(i)->ClassName(), c.classes[std::size_t(i)]);
    }
}

// Every class draws its symbol, selected and not, mirrored and not, without touching anything it lacks.
TEST(AnalogLibraries, EveryClassPaintsItsSymbol)
{
    RegisterAnalogComponents();
    for (const char* name : {"TBTFormel", "TBTAdd", "TBTSub", "TBTMul", "TBTDiv", "TBTPolynom", "TBTMath",
                             "TBTSample", "TBTKorrekturtabelle", "TBTAnalogVgl", "TBTTrigger", "TBTRangeCheck",
                             "TBTVerstaerker", "TBTGain", "TBTOffset", "TBTLimiter", "TBTAnalogMux",
                             "TBTAnalogDemux", "TBTRelais", "TBTRelais_2", "TBTFest"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TPersistent> obj = CreateObjectByName(name);
        // The cast gives a plain pointer for use; obj keeps the ownership until the end of the
        // pass.
        auto* c = dynamic_cast<TIOBauteil*>(obj.get());
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->GetInfoText().empty());
        // One flag sets both states, so the symbol is painted once plain and once mirrored and
        // selected.
        for (bool mirrored : {false, true}) {
            c->SetMirrored(mirrored);
            c->SetSelected(mirrored);
            QImage image(400, 400, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            // Brings the component's position to (100, 100), wherever it lies on the sheet, so
            // that parts to the left of and above it still fall inside the image.
            painter.translate(-c->X + 100, -c->Y + 100);
            c->PaintSymbol(painter);
            // Painting has to be finished before the image is compared.
            painter.end();
            // Something was drawn.
            EXPECT_NE(image, [] {
                // Size and format must match the painted image: QImage also counts a difference in
                // these as unequal, and the check would then pass with nothing drawn.
                QImage blank(400, 400, QImage::Format_ARGB32);
                blank.fill(Qt::white);
                return blank;
            }());
        }
    }
}
