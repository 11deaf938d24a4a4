/*
 * One call fills three registries: the class registry, the run-link hooks under the key "dde", and
 * the compile files under the class name "TBTDLL".
 */
#include "components/comm/register_comm.h"

#include <utility>

#include "components/comm/companion.h"
#include "components/comm/dde.h"
#include "components/comm/email.h"
#include "components/comm/user_dll.h"
#include "core/compiler.h"
#include "core/registry.h"
#include "core/run_links.h"

namespace mx {

void RegisterCommComponents()
{
    RegisterClass<TBT_DDE_Server>();
    RegisterClass<TBT_DDE_Client>();
    RegisterClass<TBT_DDE_Client_Poke>();
    RegisterClass<TBTDLL>();
    RegisterClass<TBTEmailSenden>();
    RegisterClass<TBtSendMessage>();
    RegisterClass<TBTHotkey_Senden>();
    RunLinkHooks dde;
    dde.link = LinkDdeClients;
    dde.release = ReleaseDdeConversations;
    AddRunLinkHooks("dde", std::move(dde));
    RegisterCompileFiles("TBTDLL", [](const TBauteil& c) {
        // The cast relies on this callback being registered for TBTDLL. Without a chosen library
        // the list is empty, not a list holding one empty name.
        const QString library = static_cast<const TBTDLL&>(c).LibraryFile();
        return library.isEmpty() ? QStringList() : QStringList{library};
    });
}

} // namespace mx
