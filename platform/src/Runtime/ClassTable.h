#pragma once

#include "Platform/DShow.h"

namespace Emulation {

// Makes a new object of a class and hands it out as riid (one reference) or fails.
using ClassFactory = HRESULT (*)(REFIID riid, void** object);

// The classes CoCreateInstance knows. A class's own unit registers it during static
// initialisation with a ClassRegistration object, so the table never lists its classes here.
void RegisterClassFactory(REFCLSID clsid, ClassFactory factory);
ClassFactory FindClassFactory(REFCLSID clsid);

struct ClassRegistration {
    ClassRegistration(REFCLSID clsid, ClassFactory factory) { RegisterClassFactory(clsid, factory); }
};

} // namespace Emulation
