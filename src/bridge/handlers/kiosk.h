#pragma once

// The daemon does not control the display. These routes give a kiosk's front end a definite answer.

#include <string>

#include "support/record.h"

namespace orva {

struct KioskStatus {
    std::string status = "unsupported";
    std::string detail = "Control de display no soportado en Windows";
};

constexpr auto fields_of(Tag<KioskStatus>) {
    return fields("KioskStatus", required("status", &KioskStatus::status),
                  required("detail", &KioskStatus::detail));
}

KioskStatus kiosk_suspend();
KioskStatus kiosk_wake();
KioskStatus kiosk_status();

}  // namespace orva
