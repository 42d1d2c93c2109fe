// The device-profile reader on any text: it either gives a profile or throws ProfileError
// naming what is wrong. No repeated key reaches Qt's reader (which would leak its earlier value,
// a finding: LeakSanitizer runs without a suppression for it). Any other exception, a crash or a read out of bounds is a finding.
// What it accepts must be usable by the machine: the values reach the emulated COM objects and
// the capture input, which trust the reader's ranges.

#include "FuzzSupport.h"

#include "Emulation/Machine.h"
#include "Emulation/Profile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quenda::Fuzz::InitializeQuietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Emulation::Profile profile;
    try {
        profile = Emulation::ParseProfile(text, "fuzz.json");
    } catch (const Emulation::ProfileError& error) {
        const std::string message = error.what();
        if (message.rfind("fuzz.json: ", 0) != 0)
            Quenda::Fuzz::Finding("profile error without its source: " + message);
        // Qt's reader took text the key scan could not follow: the scan is wrong about JSON.
        // (Matched whole: the fuzzer learns the words and puts them into values of its own.)
        const std::string unchecked = ": cannot be checked for repeated keys";
        if (message.rfind("fuzz.json: line ", 0) == 0 && message.size() > unchecked.size()
            && message.compare(message.size() - unchecked.size(), unchecked.size(), unchecked) == 0
            && message.find('"') == std::string::npos)
            Quenda::Fuzz::Finding("the key scan and Qt's reader disagree: " + message);
        return 0;
    }
    // The devices and failure points go into the machine; scheduled events would start the
    // machine's clock thread and are the reader's business only.
    profile.events.clear();
    Emulation::Machine& machine = Emulation::Machine::Instance();
    machine.Apply(profile);
    machine.Reset();
    Quenda::Fuzz::RequireNothingLeaked("profile");
    return 0;
}
