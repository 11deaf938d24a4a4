#pragma once
// Class registry: the names that files store, mapped to classes. Look-up ignores case.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/persistent.h"

namespace mx {

class EClassError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registers the class and each ancestor not yet known. Registering the same class again does nothing;
// another class under a taken name fails with "Klasse mit der Bezeichnung %s existiert bereits".
void RegisterClass(const TClassInfo& info);
template <class T>
void RegisterClass()
{
    RegisterClass(T::StaticClassInfo());
}

// nullptr when the name is not registered.
const TClassInfo* FindClass(const std::string& name);
// Creates an object by name and runs its virtual constructor; unknown names fail with
// "Klasse %s nicht gefunden".
std::unique_ptr<TPersistent> CreateObjectByName(const std::string& name);
std::vector<const TClassInfo*> RegisteredClasses();
// For tests: forget every registration.
void ClearClassRegistry();

} // namespace mx
