/*
 * Checks the file components from the outside: which classes the seeded library files list,
 * whether each symbol draws, and which files the compiler collects. Each test installs a fake
 * audio backend and registers the components before it loads a library or creates an object by
 * class name. The objects keep the state they were created with, apart from the mirror and
 * selection flags the paint test sets.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "components/files/register_files.h"
#include "core/compiler.h"
#include "core/core_classes.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/registry.h"
#include "platform/hw_backends.h"

using namespace mx;

namespace {

const char* const kClasses[] = {"TBTFileRead", "TBTFileReadLine", "TBTFileWrite", "TBTMesswertRecorder",
                                "TBTSampler",  "TBTEXE",          "TBTEXEPARAM",  "TBTSysTime",
                                "TBTSysDate",  "TBTAudioTrigger", "TBTSound"};

} // namespace

// The library panel offers the file-access classes and the clocks once the seed libraries are written.
TEST(FileLibraries, SeedListsPutTheClassesInTheirCategories)
{
    FakeAudio audio;
    ScopedAudio scoped(&audio);
    RegisterCoreClasses();
    RegisterFileComponents();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("EXP_BIBO"));
    // The folder sits in a fresh temporary directory, so no earlier library file can stand in for
    // the seeded content.
    WriteMissingLibraries(folder);
    struct Category {
        int index;
        const char* file;
        std::vector<const char*> classes;
    };
    const Category categories[] = {
        {37,
         "Files.bib",
         {"TBTFileRead", "TBTFileReadLine", "TBTFileWrite", "TBTMesswertRecorder", "TBTSampler", "TBTEXE",
          "TBTEXEPARAM"}},
        {22, "uhren.bib", {"TBTSysTime", "TBTSysDate"}},
    };
    for (const Category& c : categories) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(QString::fromLatin1(LibraryCategory(c.index).FileName), QString::fromLatin1(c.file));
        TLibrary library;
        library.LoadFromFile(LibraryFilePath(folder, c.index));
        // Must stop the test on a mismatch: the loop below runs to the library's count and indexes
        // the expected list with it, so an extra entry would read past the end.
        ASSERT_EQ(library.Count(), int(c.classes.size()));
        for (int i = 0; i < library.Count(); ++i)
            EXPECT_EQ(library.Entry(i)->ClassName(), c.classes[std::size_t(i)]);
    }
}

// Every class draws its symbol, selected and not, mirrored and not.
TEST(FileLibraries, EveryClassPaintsItsSymbol)
{
    FakeAudio audio;
    ScopedAudio scoped(&audio);
    RegisterFileComponents();
    for (const char* name : kClasses) {
        SCOPED_TRACE(name);
        std::unique_ptr<TPersistent> obj = CreateObjectByName(name);
        auto* c = dynamic_cast<TIOBauteil*>(obj.get());
        ASSERT_NE(c, nullptr);
        // Both flags change together: the first pass is plain and unselected, the second mirrored
        // and selected.
        for (bool mirrored : {false, true}) {
            c->SetMirrored(mirrored);
            c->SetSelected(mirrored);
            QImage image(400, 400, QImage::Format_ARGB32);
            image.fill(Qt::white);
            // QImage shares its pixels until one copy is written to, so painting on the image
            // leaves this one white for the comparison.
            QImage blank = image;
            QPainter painter(&image);
            // Moves the component's own position to pixel (100, 100). With X = 250, a point at 250
            // lands at 250 - 250 + 100 = 100, which leaves room for parts drawn left of or above
            // it.
            painter.translate(-c->X + 100, -c->Y + 100);
            c->PaintSymbol(painter);
            painter.end();
            EXPECT_NE(image, blank);
        }
    }
}

// The compiler copies the files the readers, the sound module and a file-keeping sampler name.
TEST(FileLibraries, CompilerCopiesTheNamedFiles)
{
    FakeAudio audio;
    ScopedAudio scoped(&audio);
    RegisterFileComponents();
    struct Case {
        const char* className;
        bool expectFile;
    };
    for (const Case& k : {Case{"TBTFileRead", true}, Case{"TBTFileReadLine", true}, Case{"TBTSound", false},
                          Case{"TBTSampler", false}, Case{"TBTFileWrite", false}}) {
        SCOPED_TRACE(k.className);
        std::unique_ptr<TPersistent> obj = CreateObjectByName(k.className);
        const QStringList files = CompileFilesOf(*dynamic_cast<TBauteil*>(obj.get()));
        // An empty list and a list whose first name is empty both count as no file. The emptiness
        // test comes first because first() needs an element.
        EXPECT_EQ(!files.isEmpty() && !files.first().isEmpty(), k.expectFile);
    }
}
