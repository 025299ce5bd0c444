// A control is named the way Windows documents: Dynamic Annotation
// (IAccPropServices::SetHwndPropStr with PROPID_ACC_NAME) gives the system's
// own accessible object for it that name, whichever way a client asks.
//
// Where that is not available (Wine answers every IAccPropServices method
// with E_NOTIMPL), the control answers WM_GETOBJECT with an accessible object
// of its own that passes every call on to the standard one the system makes
// for it, except the questions for its own name, through IAccessible and
// through IDispatch alike. It is one COM object: every interface it hands
// out gives the same IUnknown, and it hands out none on which it could not
// keep the name (the standard object's IServiceProvider and IEnumVARIANT,
// say, would lead back to the unnamed object); those are refused.
//
// oleacc.dll is not one of the DLLs a program may import here (it could be
// planted beside the program): it is loaded from the system directory when
// first asked for.
#include "platform/win32/accessible_name.h"

#include <commctrl.h>
#include <oleacc.h>

#include "platform/win32/system_library.h"

namespace {

// GUIDs the headers declare without __uuidof; oleacc.lib, which holds them,
// is not linked.
constexpr CLSID kAccPropServicesClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr IID kAccIdentity = {0x7852b78d, 0x1cfd, 0x41c1, {0xa6, 0x15, 0x9c, 0x0c, 0x85, 0x96, 0x0b, 0x5f}};
constexpr GUID kNameProperty = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

struct Oleacc {
  decltype(&CreateStdAccessibleObject) createStandard = nullptr;
  decltype(&LresultFromObject) lresultFromObject = nullptr;
};

const Oleacc& Api() {
  static const Oleacc api = [] {
    HMODULE module = LoadSystemLibrary(L"oleacc.dll");
    Oleacc loaded;
    loaded.createStandard = LoadFunction<decltype(&CreateStdAccessibleObject)>(module, "CreateStdAccessibleObject");
    loaded.lresultFromObject = LoadFunction<decltype(&LresultFromObject)>(module, "LresultFromObject");
    return loaded;
  }();
  return api;
}

// The system's annotation service; null where COM cannot make it.
IAccPropServices* AnnotationService() {
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, kAccPropServices,
                              reinterpret_cast<void**>(&services)))) {
    return nullptr;
  }
  return services;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The standard object with another name. A client may hold it, in this
// process or through a proxy from another, after the control is gone: it
// owns all it uses (its name, and the standard object, which answers for a
// control that is gone by itself).
class NamedAccessible final : public IAccessible, public IOleWindow, public IAccIdentity {
 public:
  NamedAccessible(IAccessible* standard, BSTR name) : standard_(standard), name_(name) {
    // Interfaces of the standard object that keep no object of their own to
    // hand out are offered, passed on; the others are not.
    standard_->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&window_));
    standard_->QueryInterface(kAccIdentity, reinterpret_cast<void**>(&identity_));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow) && window_) {
      *object = static_cast<IOleWindow*>(this);
    } else if (iid == kAccIdentity && identity_) {
      *object = static_cast<IAccIdentity*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // --- IDispatch: the name is asked for by its dispatch id too ---
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override {
    if (id != DISPID_ACC_NAME || !(flags & DISPATCH_PROPERTYGET)) {
      return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, badArgument);
    }
    return InvokeName(parameters, result, badArgument);
  }

  // --- IAccessible: everything but the name is the standard object's ---
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return standard_->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(name_, SysStringLen(name_));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return standard_->accDoDefaultAction(child); }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

  // --- IOleWindow and IAccIdentity, passed on ---
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override { return window_->GetWindow(window); }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override { return window_->ContextSensitiveHelp(enter); }
  HRESULT STDMETHODCALLTYPE GetIdentityString(DWORD child, BYTE** identity, DWORD* length) override {
    return identity_->GetIdentityString(child, identity, length);
  }

 private:
  ~NamedAccessible() {
    if (window_) window_->Release();
    if (identity_) identity_->Release();
    standard_->Release();
    SysFreeString(name_);
  }

  // accName through IDispatch: its one argument, the child, is optional.
  HRESULT InvokeName(DISPPARAMS* parameters, VARIANT* result, UINT* badArgument) {
    if (!parameters) return E_INVALIDARG;
    if (parameters->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (parameters->cArgs > 1) return DISP_E_BADPARAMCOUNT;
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = CHILDID_SELF;
    VARIANT* given = parameters->cArgs == 1 ? &parameters->rgvarg[0] : nullptr;
    const bool omitted =
        !given || (given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND) || given->vt == VT_EMPTY;
    if (!omitted && FAILED(VariantChangeType(&child, given, 0, VT_I4))) {
      if (badArgument) *badArgument = 0;
      return DISP_E_TYPEMISMATCH;
    }
    BSTR name = nullptr;
    const HRESULT got = get_accName(child, &name);
    if (FAILED(got)) return got;
    if (!result) {
      SysFreeString(name);
      return got;
    }
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = name;
    return got;
  }

  LONG references_ = 1;
  IAccessible* standard_;
  IOleWindow* window_ = nullptr;
  IAccIdentity* identity_ = nullptr;
  BSTR name_;
};

// The answer to WM_GETOBJECT for the client object of `control`; 0 when
// there is none to give (the system's own answer is given then).
LRESULT NamedClientObject(HWND control, WPARAM flags, BSTR name) {
  const Oleacc& api = Api();
  if (!api.createStandard || !api.lresultFromObject) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(api.createStandard(control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))) ||
      !standard) {
    return 0;
  }
  BSTR copy = SysAllocStringLen(name, SysStringLen(name));
  if (!copy) {
    standard->Release();
    return 0;
  }
  auto* named = new NamedAccessible(standard, copy);
  // The result holds a reference of its own until the client takes it.
  const LRESULT result = api.lresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(named));
  named->Release();
  return result > 0 ? result : 0;
}

// The subclass's data: the name, for the object of its own (null where the
// system's annotation names the control).
LRESULT CALLBACK AnswerWithName(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  BSTR name = reinterpret_cast<BSTR>(data);
  switch (message) {
    case WM_GETOBJECT:
      // The object id arrives in the low 32 bits.
      if (name && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        if (LRESULT answer = NamedClientObject(control, wParam, name)) return answer;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, AnswerWithName, id);
      if (name) {
        SysFreeString(name);
      } else if (IAccPropServices* services = AnnotationService()) {
        // An annotation outlives its window unless it is cleared.
        services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &kNameProperty, 1);
        services->Release();
      }
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

// Names the control through the system's annotation service; false where it
// cannot (Wine's answers E_NOTIMPL).
bool Annotate(HWND control, const wchar_t* name) {
  IAccPropServices* services = AnnotationService();
  if (!services) return false;
  const HRESULT set =
      services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kNameProperty, name);
  services->Release();
  return set == S_OK;
}

}  // namespace

bool NameForAssistiveTechnology(HWND control, const wchar_t* name) {
  if (Annotate(control, name)) {
    // Only to clear the annotation when the control goes.
    return SetWindowSubclass(control, AnswerWithName, 1, 0) != FALSE;
  }
  BSTR copy = SysAllocString(name);
  if (!copy) return false;
  if (!SetWindowSubclass(control, AnswerWithName, 1, reinterpret_cast<DWORD_PTR>(copy))) {
    SysFreeString(copy);
    return false;
  }
  return true;
}
