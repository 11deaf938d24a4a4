/*
 * Makes the instrument element and component classes known to the registry, so the call has to
 * come before anything looks them up there. It also tells the compiler registry which picture
 * files a slide projector component needs.
 */
#include "instruments/register_instruments.h"

#include "core/compiler.h"
#include "core/registry.h"
#include "platform/text.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_graf.h"
#include "instruments/bt_plotter.h"
#include "instruments/bt_projector.h"
#include "instruments/bt_scope.h"
#include "instruments/bt_xy.h"
#include "instruments/clock_elements.h"
#include "instruments/stopwatch.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"

namespace mx {

void RegisterInstrumentClasses()
{
    RegisterClass<TFPGraf>();
    RegisterClass<TBTGraf>();
    RegisterClass<TFP_Scope>();
    RegisterClass<TBT_Scope>();
    RegisterClass<TFP_Analyser>();
    RegisterClass<TBT_Analyser>();
    RegisterClass<TFPXY>();
    RegisterClass<TBTXY>();
    RegisterClass<TWochenSchaltuhr>();
    RegisterClass<TBTWochenSchaltuhr>();
    RegisterClass<TTagesSchaltuhr>();
    RegisterClass<TBTTagesSchaltuhr>();
    RegisterClass<TSchaltUhr>();
    RegisterClass<TBTSchaltUhr>();
    RegisterClass<TStopUhr>();
    RegisterClass<TBTStopUhr>();
    RegisterClass<TTabelle>();
    RegisterClass<TBTTabelle>();
    RegisterClass<TStiftplotter>();
    RegisterClass<TBTStiftplotter>();
    RegisterClass<TProjektor>();
    RegisterClass<TBTProjektor>();
    // A compiled program takes the slides along; the data folder finds them again.
    RegisterCompileFiles("TBTProjektor", [](const TBauteil& c) {
        QStringList files;
        // Both tests matter: the cast gives null for a component of another class, and a projector
        // component may have no element. Either case returns an empty list. The names go through
        // PictureFile, so the files listed are the ones the projector itself would open, and i
        // stays below the list size that PictureFile requires.
        if (const auto* bt = dynamic_cast<const TBTProjektor*>(&c); bt && bt->Element())
            for (std::size_t i = 0; i < bt->Element()->Pictures.size(); ++i)
                files << bt->Element()->PictureFile(i);
        return files;
    });
}

} // namespace mx
