// The COM identity of an accessible object, as both Windows test programs
// ask it: every interface the object gives leads to the same IUnknown, and
// back to an IAccessible. Windows only, header-only.
#pragma once

#include <windows.h>

#include <oleacc.h>
#include <servprov.h>

namespace com_identity {

// The object's IUnknown, only to compare (the object holds it).
inline IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = nullptr;
  object->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity));
  if (identity) identity->Release();
  return identity;
}

// Asks `object` for each interface a client may take its way through, and
// for each one it gives calls `seen(name, sameIdentity, back)`: whether it
// leads to the object's IUnknown, and the IAccessible it leads back to
// (nullptr if none; released after the call).
template <typename Seen>
void ForEachGiven(IUnknown* object, Seen seen) {
  IUnknown* const identity = Identity(object);
  const struct {
    const char* name;
    IID iid;
  } interfaces[] = {
      {"IUnknown", __uuidof(IUnknown)},         {"IDispatch", __uuidof(IDispatch)},
      {"IAccessible", __uuidof(IAccessible)},   {"IOleWindow", __uuidof(IOleWindow)},
      {"IEnumVARIANT", __uuidof(IEnumVARIANT)}, {"IServiceProvider", __uuidof(IServiceProvider)},
  };
  for (const auto& asked : interfaces) {
    IUnknown* given = nullptr;
    if (FAILED(object->QueryInterface(asked.iid, reinterpret_cast<void**>(&given))) || !given) continue;
    IAccessible* back = nullptr;
    if (FAILED(given->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&back)))) back = nullptr;
    seen(asked.name, identity != nullptr && Identity(given) == identity, back);
    if (back) back->Release();
    given->Release();
  }
}

}  // namespace com_identity
