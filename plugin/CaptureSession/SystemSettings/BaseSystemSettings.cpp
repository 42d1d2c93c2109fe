#include "CaptureSession/SystemSettings/BaseSystemSettings.h"

#include "Core/StringConversion.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

BaseSystemSettings::BaseSystemSettings(
    std::uint32_t captureType, const std::string& displayName, const std::string& deviceId)
    : captureType(captureType), displayName(displayName), deviceId(deviceId)
{
}

BaseSystemSettings::~BaseSystemSettings()
{
    object.Reset();
    if (pages.pElems != nullptr)
        CoTaskMemFree(pages.pElems);
}

void BaseSystemSettings::TakePages(IUnknown* found)
{
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(found->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid())))
        return;
    // A failing driver may leave anything in the array pointer, so the answer is read into a
    // local and kept only on success; an empty array handed out with success is still ours to
    // free.
    CAUUID answer{};
    if (FAILED(specify->GetPages(&answer)))
        return;
    if (answer.cElems == 0) {
        if (answer.pElems != nullptr)
            CoTaskMemFree(answer.pElems);
        return;
    }
    pages = answer;
    if (SUCCEEDED(found->QueryInterface(IID_IUnknown, object.PutVoid())) && object) {
        objectArray[0] = object.Get();
        objects = objectArray;
    }
}

void BaseSystemSettings::Show()
{
    const std::wstring caption = Core::WstringFromUtf8(displayName);
    // The sheet's own result tells nothing the user did not see.
    OleCreatePropertyFrame(GetActiveWindow(), 0, 0, caption.c_str(), 1, objects, pages.cElems, pages.pElems, 0, 0,
        nullptr);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
