// SPDX-License-Identifier: MIT
// The camera keeps the camera base's virtual operations in the designed slot order,
// UpdateZoomFactor last: a host's camera compiled against these headers calls through those
// slots, and the base reaches the zoom rule through the last one.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

#include "CameraProbe.h"
#include "UtG2Camera2D.h"
#include "VirtualSlot.h"

using slottest::SlotOf;

namespace {

// Pairs a readable operation name with the virtual table slot read from its member pointer, and
// checks that the slots run on without gaps. The single test fills a list of these rows in the
// required order and walks it with a counter, so the position of a row in the list is itself the
// expected value. An operation that is moved, inserted or removed in the class must be matched
// here, and doing so changes the binary layout that already compiled hosts rely on.
struct SlotRow
{
    const char* member;
    std::ptrdiff_t slot;
};

using C = UtG2Camera2D;
using P2d = VrPoint2D<double>;
using P2i = VrPoint2D<int>;
using R2d = VrRegion2D<double>;
using R2i = VrRegion2D<int>;

}  // namespace

// Overloaded operations go through a static_cast, because the bare name is ambiguous and the cast
// picks exactly one signature. UpdateZoomFactor is named through ProbeCamera, whose using
// declaration makes the protected member accessible here.
TEST(VirtualTable, CameraOperationsInTheBasesOrderWithTheZoomRuleLast)
{
    // Slot numbers can be read from a member pointer only where its layout is known. GTEST_SKIP
    // leaves the test body, so the list below is not evaluated and the test counts as skipped, not
    // as passed.
    if (!slottest::kSlotsReadable) {
        GTEST_SKIP() << "pointer-to-member layout not decoded on this platform";
    }
    // In declaration order, each one slot after the previous; the destructor takes 0 and 1.
    const std::initializer_list<SlotRow> rows = {
        {"SetViewBound(6 doubles)",
         SlotOf(static_cast<bool (C::*)(double, double, double, double, double, double)>(
             &C::SetViewBound))},
        {"SetViewBound(region)", SlotOf(static_cast<bool (C::*)(const R2d&)>(&C::SetViewBound))},
        {"SetViewBound(points)",
         SlotOf(static_cast<bool (C::*)(const P2d&, P2d&)>(&C::SetViewBound))},
        {"SetViewBound(4 doubles)",
         SlotOf(static_cast<bool (C::*)(double, double, double, double)>(&C::SetViewBound))},
        {"GetViewBound(6 refs)",
         SlotOf(static_cast<void (C::*)(double&, double&, double&, double&, double&, double&)>(
             &C::GetViewBound))},
        {"GetViewBound()", SlotOf(static_cast<R2d (C::*)()>(&C::GetViewBound))},
        {"GetViewBound(4 refs)",
         SlotOf(static_cast<void (C::*)(double&, double&, double&, double&)>(&C::GetViewBound))},
        {"SetViewport(region)", SlotOf(static_cast<bool (C::*)(const R2i&)>(&C::SetViewport))},
        {"SetViewport(points)",
         SlotOf(static_cast<bool (C::*)(const P2i&, P2i&)>(&C::SetViewport))},
        {"SetViewport(4 ints)",
         SlotOf(static_cast<bool (C::*)(int, int, int, int)>(&C::SetViewport))},
        {"GetViewport()", SlotOf(static_cast<R2i (C::*)()>(&C::GetViewport))},
        {"GetViewport(4 refs)",
         SlotOf(static_cast<void (C::*)(int&, int&, int&, int&)>(&C::GetViewport))},
        {"SetViewRegion(region)",
         SlotOf(static_cast<bool (C::*)(const R2d&)>(&C::SetViewRegion))},
        {"SetViewRegion(points)",
         SlotOf(static_cast<bool (C::*)(const P2d&, P2d&)>(&C::SetViewRegion))},
        {"SetViewRegion(4 doubles)",
         SlotOf(static_cast<bool (C::*)(double, double, double, double)>(&C::SetViewRegion))},
        {"GetViewRegion()", SlotOf(static_cast<R2d (C::*)()>(&C::GetViewRegion))},
        {"GetViewRegion(4 refs)",
         SlotOf(static_cast<void (C::*)(double&, double&, double&, double&)>(
             &C::GetViewRegion))},
        {"GetRevisedRegion", SlotOf(&C::GetRevisedRegion)},
        {"ResizeViewRegion", SlotOf(&C::ResizeViewRegion)},
        {"MoveViewRegion(point)",
         SlotOf(static_cast<bool (C::*)(const P2d&)>(&C::MoveViewRegion))},
        {"MoveViewRegion(2 doubles)",
         SlotOf(static_cast<bool (C::*)(double, double)>(&C::MoveViewRegion))},
        {"RotateViewRegion(point)",
         SlotOf(static_cast<bool (C::*)(const P2d&)>(&C::RotateViewRegion))},
        {"RotateViewRegion(2 doubles)",
         SlotOf(static_cast<bool (C::*)(double, double)>(&C::RotateViewRegion))},
        {"ScaleViewRegion", SlotOf(&C::ScaleViewRegion)},
        {"RestoreViewRegion", SlotOf(&C::RestoreViewRegion)},
        {"SetView", SlotOf(&C::SetView)},
        {"MoveView", SlotOf(&C::MoveView)},
        {"RotateView", SlotOf(&C::RotateView)},
        {"VCtoNC(points)", SlotOf(static_cast<bool (C::*)(const P2i&, P2d&)>(&C::VCtoNC))},
        {"VCtoNC(coordinates)",
         SlotOf(static_cast<bool (C::*)(int, int, double&, double&)>(&C::VCtoNC))},
        {"NCtoVC(points)", SlotOf(static_cast<bool (C::*)(const P2d&, P2i&)>(&C::NCtoVC))},
        {"NCtoVC(coordinates)",
         SlotOf(static_cast<bool (C::*)(double, double, int&, int&)>(&C::NCtoVC))},
        {"GetHorizontalRatio", SlotOf(&C::GetHorizontalRatio)},
        {"GetVerticalRatio", SlotOf(&C::GetVerticalRatio)},
        {"ScrollHorizontally", SlotOf(&C::ScrollHorizontally)},
        {"ScrollVertically", SlotOf(&C::ScrollVertically)},
        {"UpdateZoomFactor", SlotOf(&ProbeCamera::UpdateZoomFactor)},
    };
    // The first operation follows the two destructor slots. With 37 rows the list covers slots 2
    // to 38, so UpdateZoomFactor is expected in slot 38.
    std::ptrdiff_t expected = 2;
    for (const SlotRow& row : rows) {
        SCOPED_TRACE(row.member);
        // A non-fatal check, so the whole list is reported. Two swapped operations show up as two
        // failing rows, while an extra virtual function in the middle makes the rows after it
        // fail, each by one.
        EXPECT_EQ(row.slot, expected);
        // Advances whether or not the row matched, which keeps later expectations tied to the list
        // and not to a wrong slot.
        ++expected;
    }
}
