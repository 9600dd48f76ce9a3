#include "bridge/handlers/kiosk.h"

namespace orva {

KioskStatus kiosk_suspend() {
    return {.detail = KioskStatus().detail + " (el OS gestiona los monitores)"};
}

KioskStatus kiosk_wake() {
    return {};
}

KioskStatus kiosk_status() {
    return {};
}

}  // namespace orva
