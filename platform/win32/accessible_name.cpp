// The control answers WM_GETOBJECT with an accessible object of its own that
// passes every call on to the standard one the system makes for it, except
// the question for its own name. oleacc.dll is not one of the DLLs a program
// may import here (it could be planted beside the program): it is loaded from
// the system directory when first asked for.
#include "platform/win32/accessible_name.h"

#include <commctrl.h>
#include <oleacc.h>

#include "platform/win32/system_library.h"

namespace {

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

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The standard object with another name. A client may hold it, in this
// process or through a proxy from another, after the control is gone: it
// owns all it uses (its name, and the standard object, which answers for a
// control that is gone by itself).
class NamedAccessible final : public IAccessible {
 public:
  NamedAccessible(IAccessible* standard, BSTR name) : standard_(standard), name_(name) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The standard object's other interfaces (the window it stands for, its
    // children one by one) are its own.
    return standard_->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override {
    return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, badArgument);
  }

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

 private:
  ~NamedAccessible() {
    standard_->Release();
    SysFreeString(name_);
  }

  LONG references_ = 1;
  IAccessible* standard_;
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
  const LRESULT result = api.lresultFromObject(__uuidof(IAccessible), flags, named);
  named->Release();
  return result > 0 ? result : 0;
}

LRESULT CALLBACK AnswerWithName(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  BSTR name = reinterpret_cast<BSTR>(data);
  switch (message) {
    case WM_GETOBJECT:
      // The object id arrives in the low 32 bits.
      if (static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        if (LRESULT answer = NamedClientObject(control, wParam, name)) return answer;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, AnswerWithName, id);
      SysFreeString(name);
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

bool NameForAssistiveTechnology(HWND control, const wchar_t* name) {
  BSTR copy = SysAllocString(name);
  if (!copy) return false;
  if (!SetWindowSubclass(control, AnswerWithName, 1, reinterpret_cast<DWORD_PTR>(copy))) {
    SysFreeString(copy);
    return false;
  }
  return true;
}
