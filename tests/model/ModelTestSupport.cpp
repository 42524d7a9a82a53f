// SPDX-License-Identifier: MIT
#include "ModelTestSupport.h"

#include <memory>

#include "BsObjectFactory.h"

namespace modeltest {

namespace {
G2BsEntity* CreateProbe()
{
    // The default probe has no ledger, so its destruction goes unlogged.
    return new Probe();
}
}  // namespace

bool RegisterProbe()
{
    BsRegisterClassName(Probe::kClassName, &CreateProbe);
    // Owning the trial probe here brings LiveCount back down on return.
    std::unique_ptr<G2BsEntity> made(
        static_cast<G2BsEntity*>(BsCreateObjectByClassName(Probe::kClassName)));
    // Null and an object of another type both give false.
    return dynamic_cast<Probe*>(made.get()) != nullptr;
}

}  // namespace modeltest
