/*
 * Enters the text component classes in the class registry through one template call per class,
 * keeping no state of its own.
 */
#include "components/text/register_text.h"

#include "components/text/text_buffer.h"
#include "components/text/text_convert.h"
#include "components/text/text_crc.h"
#include "components/text/text_functions.h"
#include "components/text/text_info.h"
#include "components/text/text_parts.h"
#include "core/registry.h"

namespace mx {

void RegisterTextComponents()
{
    // The class is a template argument, so nothing is found by scanning: a new text component
    // needs its own line here and its header among the includes above.
    RegisterClass<TBT_Str_Fest>();
    RegisterClass<TBT_Str_Value>();
    RegisterClass<TBTStrFormat>();
    RegisterClass<TBTStrChr>();
    RegisterClass<TBTStrASCII>();
    RegisterClass<TBTStrPlus>();
    RegisterClass<TBTStrCopy>();
    RegisterClass<TBTStrReplace>();
    RegisterClass<TBTStrCompare>();
    RegisterClass<TBTStrInsert>();
    RegisterClass<TBTStrLength>();
    RegisterClass<TBTStrPos>();
    RegisterClass<TBTStrTrim>();
    RegisterClass<TBTStrUpper>();
    RegisterClass<TBTStrIndex>();
    RegisterClass<TBTStrDelete>();
    RegisterClass<TBTStrBuffer>();
    RegisterClass<TBTStrMux>();
    RegisterClass<TBTStrHold>();
    RegisterClass<TBTStrParts>();
    RegisterClass<TBTStrCSV>();
    RegisterClass<TBTStrBytes>();
    RegisterClass<TBTStrCRC>();
    RegisterClass<TBTStrInfo>();
}

} // namespace mx
