#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// Delivers the result of an asynchronous popup menu to a member function of
// the bar that opened it. The framework deletes the callback after calling it.
// The bar is held by a safe pointer: a menu that closes after its bar has
// gone (at shutdown) calls nothing.
template <typename T>
class ModalCallbackFunc : public juce::ModalComponentManager::Callback
{
public:
    using Handler = void (T::*)(int result);

    ModalCallbackFunc(T* object, Handler handler) : mObject(object), mHandler(handler) {}
    ~ModalCallbackFunc() override = default;

    void modalStateFinished(int result) override
    {
        if (auto* object = mObject.getComponent(); object != nullptr && mHandler != nullptr)
            (object->*mHandler)(result);
    }

private:
    juce::Component::SafePointer<T> mObject;
    Handler mHandler = nullptr;
};
} // namespace QuellanMasteringDesktop
