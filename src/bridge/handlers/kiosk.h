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

inline KioskStatus kiosk_suspend() {
    return {.detail = KioskStatus().detail + " (el OS gestiona los monitores)"};
}

inline KioskStatus kiosk_wake() {
    return {};
}

inline KioskStatus kiosk_status() {
    return {};
}

}  // namespace orva
