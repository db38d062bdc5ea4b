#include "ui/app/Application.h"

#include <toolkit/core/CpuFeatures.h>

namespace
{
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuellanMasteringDesktop::Application();
}
} // namespace

int main(int argc, char* argv[])
{
    // The application plays and exports with the kernels that round apart
    // from the reference path (toolkit/core/CpuFeatures.h).
    Orv::Dax::TK::Cpu::SetFastKernels(true);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
