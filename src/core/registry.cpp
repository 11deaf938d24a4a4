/*
 * Keeps one process-wide table from class names to class descriptions and creates objects from it.
 * Registration walks a class's parent chain and enters missing ancestors first; look-up and
 * creation by name go through the same upper-cased key. The table stores pointers, so a registered
 * description must outlive its entry.
 */
#include "core/registry.h"

#include <algorithm>
#include <unordered_map>

#include <QString>

namespace mx {

namespace {

// Folds only a to z. Other bytes, umlauts included, stay as they are, so names differing in the
// case of an umlaut are different keys.
std::string upper(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

struct Registry {
    std::unordered_map<std::string, const TClassInfo*> byName;
    // Keeps the order of registration, which the hash map does not.
    std::vector<const TClassInfo*> order;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void RegisterClass(const TClassInfo& info)
{
    Registry& r = registry();
    // Ancestors first, so that a class is never known without its parents.
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = &info; c; c = c->parent)
        chain.push_back(c);
    // The chain was collected from child to root, so it is walked backwards: for C with parent B
    // and grandparent A, the entries are A, B, C. If a name clashes midway, the ancestors entered
    // before it stay registered.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TClassInfo* c = *it;
        const std::string key = upper(c->name);
        auto found = r.byName.find(key);
        if (found != r.byName.end()) {
            if (found->second != c)
                throw EClassError(QString::fromUtf8("Klasse mit der Bezeichnung %1 existiert bereits")
                                      .arg(QString::fromLatin1(c->name))
                                      .toStdString());
            continue;
        }
        r.byName.emplace(key, c);
        r.order.push_back(c);
    }
}

const TClassInfo* FindClass(const std::string& name)
{
    Registry& r = registry();
    auto it = r.byName.find(upper(name));
    return it == r.byName.end() ? nullptr : it->second;
}

std::unique_ptr<TPersistent> CreateObjectByName(const std::string& name)
{
    const TClassInfo* info = FindClass(name);
    // A class registered without a factory fails just like an unknown name.
    if (!info || !info->factory)
        throw EClassError(QString::fromUtf8("Klasse %1 nicht gefunden")
                              .arg(QString::fromLatin1(name.c_str()))
                              .toStdString());
    std::unique_ptr<TPersistent> obj(info->factory());
    // Runs on the finished object, so the call reaches the derived class's override; if it throws,
    // the unique_ptr frees the object.
    obj->Create();
    return obj;
}

std::vector<const TClassInfo*> RegisteredClasses() { return registry().order; }

void ClearClassRegistry()
{
    registry().byName.clear();
    registry().order.clear();
}

} // namespace mx
