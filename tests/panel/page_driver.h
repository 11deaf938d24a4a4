#pragma once
// Works the shared properties dialog in a test: runs `edit` on the page an element or component shows and
// answers `result`, as long as the driver lives.

#include <functional>

#include "core/property_page.h"

namespace mx::test {

class PageDriver {
public:
    explicit PageDriver(std::function<void(TPropPage&)> edit, int result = kPropOk)
    {
        PropPageServices services = GetPropPageServices();
        services.showPage = [edit, result](TPropPage& page) {
            edit(page);
            return result;
        };
        m_previous = SetPropPageServices(services);
    }
    ~PageDriver() { SetPropPageServices(m_previous); }
    PageDriver(const PageDriver&) = delete;
    PageDriver& operator=(const PageDriver&) = delete;

    // The nth row of a kind, or nullptr.
    template <class P> static P* row(TPropPage& page, TPropKind kind, int nth = 0)
    {
        for (auto& r : page.RowList)
            if (r->Kind() == kind && nth-- == 0)
                return static_cast<P*>(r.get());
        return nullptr;
    }

private:
    PropPageServices m_previous;
};

} // namespace mx::test
