/*
 * Lists the five area specs in a fixed order, built on first call and shared by later callers.
 */
#include "Areas.h"

#include "DriversArea.h"
#include "EnvironmentArea.h"
#include "KeysArea.h"
#include "ServerArea.h"
#include "ServicesArea.h"

namespace diag {

const AreaSpecs& Areas() {
    static const AreaSpecs areas = {&DriversArea(), &ServicesArea(), &EnvironmentArea(), &ServerArea(), &KeysArea()};
    return areas;
}

}  // namespace diag
