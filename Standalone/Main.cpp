#include "ui/app/Application.h"

namespace
{
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuellanMasteringDesktop::Application();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
