// SPDX-License-Identifier: MIT
// Fuzz target for the state managers and the cameras. The input bytes are decoded into a
// sequence of calls, each checked against what the headers promise:
//  - managers (made, copied, assigned and destroyed in any order) register, find and change
//    states and route the seven mouse handlers exactly as a plain oracle of their states
//    predicts; every state lives exactly as long as some manager holds it;
//  - cameras (the library's and the viewer layer's base) take viewports, regions and bounds,
//    change the region, convert both ways and report scroll ratios: the zoom factor stays
//    within its limits, a refused change changes nothing, point and scalar forms agree, a
//    pixel survives the round trip, and what the viewport shows covers the view region.
// A broken property aborts, which libFuzzer reports as a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UtG2AbstractState.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "VrAbstractCubicView.h"
#include "VrCamera2D.h"

namespace {

// Aborts straight after printing: stderr is not fully buffered, so the broken property's name gets
// out even though abort need not flush streams.
[[noreturn]] void Violated(const char* property)
{
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
}

// A plain function rather than assert, so it also works with NDEBUG defined. Its argument is
// evaluated in every build, which matters because many callers put the call under test inside it.
void Check(bool holds, const char* property)
{
    if (!holds) {
        Violated(property);
    }
}

// --- states and managers ------------------------------------------------------------------

class FuzzView : public VrAbstractCubicView
{
};

struct Call
{
    // -1 matches none of the handler numbers 0 to 6, so the record of a state that was never
    // called cannot pass for a real event.
    int handler = -1;
    unsigned int x = 0;
    unsigned int y = 0;
    unsigned long flags = 0;
};

// A state that answers a fixed result, records its last call and counts live instances.
class FuzzState : public UtG2AbstractState
{
public:
    // `live` is borrowed and written again by the destructor, so the counter has to outlive every
    // state.
    FuzzState(const std::string& name, bool answer, int* live)
        : UtG2AbstractState(name), m_Answer(answer), m_Live(live)
    {
        ++*m_Live;
    }
    // A default copy would share the counter without raising it, yet lower it on destruction, and
    // CheckLive would then count wrongly.
    FuzzState(const FuzzState&) = delete;
    FuzzState& operator=(const FuzzState&) = delete;
    ~FuzzState() override { --*m_Live; }

    // The base handler runs first, while the arguments of Took are evaluated, so the points and
    // the button flag kept by the base are up to date before the call is recorded. The number
    // passed, 0 here and up to 6 below, must match the case in StateWorld::Route that calls the
    // same handler.
    bool OnLButtonDown(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(0, x, y, f, UtG2AbstractState::OnLButtonDown(x, y, f));
    }
    bool OnLButtonUp(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(1, x, y, f, UtG2AbstractState::OnLButtonUp(x, y, f));
    }
    bool OnMouseMove(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(2, x, y, f, UtG2AbstractState::OnMouseMove(x, y, f));
    }
    bool OnRButtonDown(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(3, x, y, f, UtG2AbstractState::OnRButtonDown(x, y, f));
    }
    bool OnRButtonUp(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(4, x, y, f, UtG2AbstractState::OnRButtonUp(x, y, f));
    }
    bool OnLButtonDblClick(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(5, x, y, f, UtG2AbstractState::OnLButtonDblClick(x, y, f));
    }
    bool OnRButtonDblClick(unsigned int x, unsigned int y, unsigned long f) override
    {
        return Took(6, x, y, f, UtG2AbstractState::OnRButtonDblClick(x, y, f));
    }

    // The getters from here to LeftHeld let the oracle read what the base class keeps, without
    // going through the manager being tested.
    bool Answer() const { return m_Answer; }
    UtG2AbstractModel* Model() const { return m_Model; }
    VrAbstractCubicView* View() const { return m_View; }
    VrPoint2D<int> Down() const { return m_DownPoint; }
    VrPoint2D<int> Current() const { return m_CurrentPoint; }
    bool LeftHeld() const { return m_LButtonDown; }

    Call m_Last;
    // Route compares this with the count before the event. m_Last alone would not show an event
    // delivered twice, since the second record would equal the first.
    int m_Calls = 0;

private:
    bool Took(int handler, unsigned int x, unsigned int y, unsigned long f, bool base)
    {
        Check(base, "every base handler returns true");
        m_Last = {handler, x, y, f};
        ++m_Calls;
        // The answer is fixed at construction and does not depend on the event, so a manager that
        // returned a constant would be caught by states built with the other answer.
        return m_Answer;
    }

    bool m_Answer;
    int* m_Live;
};

// What a manager should hold.
struct MngrOracle
{
    // Borrowed pointers in registration order, which Find depends on when two states have the same
    // name. Copying the oracle copies the pointers, which models managers sharing states instead
    // of cloning them.
    std::vector<FuzzState*> states;
    // Stays null until a change of state succeeds; registering a state does not make it current.
    FuzzState* current = nullptr;
    // The model and the view belong to the manager. A state is expected to receive them when it
    // becomes current, which ChangeCurrent checks.
    UtG2AbstractModel* model = nullptr;
    VrAbstractCubicView* view = nullptr;
};

// Name draws an index from 0 to 5, so its range must change with this list. "A" and "a" differ
// only in case, so a lookup that ignored case would disagree with Find.
const char* const kNames[] = {"", "A", "B", "a", "Select", "Zoom"};

// m_Mngrs[i] and m_Oracle[i] describe the same manager, so whatever adds, copies, assigns or
// removes one must do the same to the other. Each step applies one operation to both and then
// compares them.
class StateWorld
{
public:
    explicit StateWorld(FuzzedDataProvider& in) : m_In(in) {}
    StateWorld(const StateWorld&) = delete;
    StateWorld& operator=(const StateWorld&) = delete;

    ~StateWorld()
    {
        // Destroy the remaining managers in an order the input chooses.
        while (!m_Mngrs.empty()) {
            // Once the input is used up, the provider returns the lower bound, so the remaining
            // managers are erased from the front and the loop still ends.
            const std::size_t at = m_In.ConsumeIntegralInRange<std::size_t>(0, m_Mngrs.size() - 1);
            Erase(at);
            CheckLive();
        }
        Check(m_Live == 0, "every state is deleted once the last manager holding it is gone");
    }

    void Step()
    {
        // Values 8 to 11 all go to Route, so a third of the range sends mouse events and the rest
        // change the managers.
        switch (m_In.ConsumeIntegralInRange<int>(0, 11)) {
        case 0:
            // At four managers the step does nothing. The copy case keeps the same limit.
            if (m_Mngrs.size() < 4) {
                m_Mngrs.push_back(std::make_unique<UtG2DefaultStateMngr>());
                m_Oracle.emplace_back();
            }
            break;
        case 1:
            if (!m_Mngrs.empty() && m_Mngrs.size() < 4) {
                const std::size_t from = Pick();
                // The copy is complete before push_back can reallocate the vector, and the
                // managers themselves sit behind pointers, so growth does not move them. The new
                // manager should share the states: the live count must not rise.
                m_Mngrs.push_back(std::make_unique<UtG2DefaultStateMngr>(*m_Mngrs[from]));
                m_Oracle.push_back(m_Oracle[from]);
            }
            break;
        case 2:
            if (!m_Mngrs.empty()) {
                // Both picks may give the same index, which covers self-assignment: it must not
                // delete the states held. With different indices, states that only the target held
                // must be gone by the CheckLive at the end of the step.
                const std::size_t to = Pick();
                const std::size_t from = Pick();
                *m_Mngrs[to] = *m_Mngrs[from];
                m_Oracle[to] = m_Oracle[from];
            }
            break;
        case 3:
            if (!m_Mngrs.empty()) {
                Erase(Pick());
            }
            break;
        case 4:
            Register();
            break;
        case 5:
            ChangeCurrent();
            break;
        case 6:
            if (!m_Mngrs.empty()) {
                const std::size_t at = Pick();
                const std::string name = Name();
                // Compares addresses, so another state with the same name would not pass. For a
                // name that no held state has, both sides must be null.
                Check(m_Mngrs[at]->GetState(name) == Find(m_Oracle[at], name),
                      "GetState finds the first state of that name");
            }
            break;
        case 7:
            SetModelView();
            break;
        default:
            Route();
            break;
        }
        // Looks at every manager, not just the one this step used, so a change that leaked into
        // another manager through a shared state is noticed at once.
        for (std::size_t i = 0; i < m_Mngrs.size(); ++i) {
            Check(m_Mngrs[i]->GetCurrentState() == m_Oracle[i].current,
                  "the current state is the last one changed to");
        }
        CheckLive();
    }

private:
    // Needs at least one manager: with none, size() - 1 would wrap round to the largest size_t.
    // Callers test for an empty list first.
    std::size_t Pick() { return m_In.ConsumeIntegralInRange<std::size_t>(0, m_Mngrs.size() - 1); }
    std::string Name() { return kNames[m_In.ConsumeIntegralInRange<int>(0, 5)]; }

    // Matches the name the state itself reports, not the one it was registered under. A state
    // registered as "A" whose own name is "B" is found by "B" and not by "A".
    static FuzzState* Find(const MngrOracle& o, const std::string& name)
    {
        for (FuzzState* s : o.states) {
            if (s->GetName() == name) {
                return s;
            }
        }
        return nullptr;
    }

    // Removes both entries so that the later indices still match. Destroying the manager may
    // delete states, and the oracle's pointers to them disappear in the same call.
    void Erase(std::size_t at)
    {
        m_Mngrs.erase(m_Mngrs.begin() + static_cast<std::ptrdiff_t>(at));
        m_Oracle.erase(m_Oracle.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Live states are exactly those some manager holds.
    void CheckLive()
    {
        std::vector<FuzzState*> held;
        for (const MngrOracle& o : m_Oracle) {
            held.insert(held.end(), o.states.begin(), o.states.end());
        }
        // Shared states appear once per manager, and std::unique drops only neighbouring repeats,
        // hence the sort. Managers holding {s1, s2} and {s2, s3} give four entries but three
        // distinct states, so m_Live must be 3.
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        // A count that fell below zero becomes a huge value in the cast, so it fails the
        // comparison as well.
        Check(static_cast<std::size_t>(m_Live) == held.size(),
              "a state lives exactly while a manager holds it");
    }

    void Register()
    {
        if (m_Mngrs.empty()) {
            return;
        }
        const std::size_t at = Pick();
        MngrOracle& o = m_Oracle[at];
        const std::string name = Name();
        // 0 offers null and 1 offers a state this manager already holds. The other values, and 1
        // when nothing is held, go on to offer a new state.
        const int kind = m_In.ConsumeIntegralInRange<int>(0, 3);
        if (kind == 0) {
            Check(!m_Mngrs[at]->RegisitState(name, nullptr), "a null state is refused");
            return;
        }
        if (kind == 1 && !o.states.empty()) {
            // The name is drawn independently, so the refusal is expected even when no held state
            // answers to it: registering the same object twice would put it in the list twice.
            FuzzState* held = o.states[m_In.ConsumeIntegralInRange<std::size_t>(0, o.states.size() - 1)];
            Check(!m_Mngrs[at]->RegisitState(name, held), "a state held already is refused");
            return;
        }
        // The six names do not limit the list by themselves, because several held states may
        // report the same own name; this line does.
        if (o.states.size() >= 6) {
            return;
        }
        // The state's own name may differ from the name it is registered under.
        const std::string own = m_In.ConsumeBool() ? name : Name();
        // The unique_ptr keeps ownership until the manager accepts the state. A refused one is
        // deleted when this function returns, before CheckLive counts.
        auto state = std::make_unique<FuzzState>(own, m_In.ConsumeBool(), &m_Live);
        // Worked out before the call from the states' own names. If a state registered as "A"
        // calls itself "B", a second registration under "A" should be accepted and one under "B"
        // refused.
        const bool expected = Find(o, name) == nullptr;
        const bool took = m_Mngrs[at]->RegisitState(name, state.get());
        Check(took == expected, "RegisitState refuses exactly a name a held state answers to");
        if (took) {
            // From here the managers own the state and the oracle only keeps its address.
            o.states.push_back(state.release());
        }
    }

    void ChangeCurrent()
    {
        if (m_Mngrs.empty()) {
            return;
        }
        const std::size_t at = Pick();
        MngrOracle& o = m_Oracle[at];
        const std::string name = Name();
        FuzzState* target = Find(o, name);
        FuzzState* before = o.current;
        // Read before the call, because a refused change is compared with these values. The
        // manager's own model and view would not do: a state shared by two managers may carry
        // those of the other.
        UtG2AbstractModel* model = before != nullptr ? before->Model() : nullptr;
        VrAbstractCubicView* view = before != nullptr ? before->View() : nullptr;
        const bool changed = m_Mngrs[at]->ChangeCurrentState(name);
        Check(changed == (target != nullptr), "ChangeCurrentState succeeds for a held name");
        if (changed) {
            // The target may be the state that is already current; it must hold the manager's
            // model and view in that case too.
            o.current = target;
            Check(target->Model() == o.model && target->View() == o.view,
                  "the new current state gets the manager's model and view");
        } else if (before != nullptr) {
            Check(before->Model() == model && before->View() == view,
                  "a refused change touches nothing");
        }
    }

    void SetModelView()
    {
        if (m_Mngrs.empty()) {
            return;
        }
        const std::size_t at = Pick();
        MngrOracle& o = m_Oracle[at];
        // Index 0 is null, so clearing a model or a view is tried as well as swapping between two
        // real ones.
        UtG2AbstractModel* models[] = {nullptr, &m_Models[0], &m_Models[1]};
        VrAbstractCubicView* views[] = {nullptr, &m_Views[0], &m_Views[1]};
        UtG2AbstractModel* model = models[m_In.ConsumeIntegralInRange<int>(0, 2)];
        VrAbstractCubicView* view = views[m_In.ConsumeIntegralInRange<int>(0, 2)];
        // The first two cases set one half and expect the other to stay. Nothing is checked here:
        // the next successful ChangeCurrent on this manager compares both with the oracle.
        switch (m_In.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            m_Mngrs[at]->SetModel(model);
            o.model = model;
            break;
        case 1:
            m_Mngrs[at]->SetView(view);
            o.view = view;
            break;
        default:
            m_Mngrs[at]->SetModelView(model, view);
            o.model = model;
            o.view = view;
            break;
        }
    }

    void Route()
    {
        if (m_Mngrs.empty()) {
            return;
        }
        const std::size_t at = Pick();
        const MngrOracle& o = m_Oracle[at];
        const int handler = m_In.ConsumeIntegralInRange<int>(0, 6);
        // The whole unsigned range is used, so coordinates above INT_MAX occur as well.
        const unsigned int x = m_In.ConsumeIntegral<unsigned int>();
        const unsigned int y = m_In.ConsumeIntegral<unsigned int>();
        const unsigned long flags = m_In.ConsumeIntegral<unsigned long>();
        FuzzState* current = o.current;
        // Taken from the state just before the event and not tracked in the oracle, since a state
        // shared by several managers may have received events through another one.
        const int callsBefore = current != nullptr ? current->m_Calls : 0;
        const VrPoint2D<int> downBefore = current != nullptr ? current->Down() : VrPoint2D<int>();
        const VrPoint2D<int> pointBefore =
            current != nullptr ? current->Current() : VrPoint2D<int>();
        const bool heldBefore = current != nullptr && current->LeftHeld();
        UtG2DefaultStateMngr& m = *m_Mngrs[at];
        bool result = false;
        switch (handler) {
        case 0: result = m.OnLButtonDown(x, y, flags); break;
        case 1: result = m.OnLButtonUp(x, y, flags); break;
        case 2: result = m.OnMouseMove(x, y, flags); break;
        case 3: result = m.OnRButtonDown(x, y, flags); break;
        case 4: result = m.OnRButtonUp(x, y, flags); break;
        case 5: result = m.OnLButtonDblClick(x, y, flags); break;
        default: result = m.OnRButtonDblClick(x, y, flags); break;
        }
        // Returns here because everything below reads the current state.
        if (current == nullptr) {
            Check(!result, "with no current state a handler returns false");
            return;
        }
        Check(result == current->Answer(), "the state's result comes back unchanged");
        // The difference must be exactly one, which rules out a lost event as well as a repeated
        // one.
        Check(current->m_Calls == callsBefore + 1, "the current state receives the event once");
        const Call& c = current->m_Last;
        Check(c.handler == handler && c.x == x && c.y == y && c.flags == flags,
              "the event reaches the handler of the same name with the same arguments");
        // The expected point uses the same narrowing to int: on the usual two's complement
        // platforms x = 4294967295 becomes -1.
        const VrPoint2D<int> p(static_cast<int>(x), static_cast<int>(y));
        // Handlers 0, 1 and 2 are left press, left release and move.
        const bool moves = handler <= 2;
        Check(current->Current() == (moves ? p : pointBefore),
              "left press, release and move set the current point; the others do not");
        Check(current->Down() == (handler == 0 ? p : downBefore),
              "only a left press sets the down point");
        // 0 gives true, 1 gives false and the rest keep the earlier value, so a left double click
        // (5) does not count as holding the button.
        Check(current->LeftHeld() == (handler == 0 ? true : handler == 1 ? false : heldBefore),
              "the left button is held from a left press to a left release");
    }

    FuzzedDataProvider& m_In;
    int m_Live = 0;
    UtG2DefaultModel m_Models[2];
    FuzzView m_Views[2];
    // Declared after the counter, models and views: destroyed before them.
    std::vector<std::unique_ptr<UtG2DefaultStateMngr>> m_Mngrs;
    std::vector<MngrOracle> m_Oracle;
};

// --- cameras ------------------------------------------------------------------------------

// Exposes the zoom factor of a camera class.
template <typename Camera>
class Open : public Camera
{
public:
    // The base is a template parameter, so without `this->` the compiler would not look for the
    // member there.
    double Zoom() const { return this->m_ZoomFactor; }
};

using LibraryCamera = Open<UtG2Camera2D>;
using BaseCamera = Open<VrCamera2D>;

// Exact, with no tolerance, because it mostly checks values that must be stored or copied
// unchanged. NaN counts as equal to NaN, which == denies; 0.0 and -0.0 also count as equal.
bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool Same(const VrRegion2D<double>& a, const VrRegion2D<double>& b)
{
    return Same(a.xMin, b.xMin) && Same(a.yMin, b.yMin) && Same(a.xMax, b.xMax) &&
           Same(a.yMax, b.yMax);
}

// Needed beside IsValid where the numbers must also be usable: Drive expects SetViewRegion to
// accept every region that IsValid accepts, whereas a bound must be finite too.
bool Finite(const VrRegion2D<double>& r)
{
    return std::isfinite(r.xMin) && std::isfinite(r.yMin) && std::isfinite(r.xMax) &&
           std::isfinite(r.yMax);
}

bool Moderate(double v, double limit)
{
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// Everything a camera reports, to tell whether a call changed it.
struct Snapshot
{
    VrRegion2D<int> viewport;
    VrRegion2D<double> region;
    VrRegion2D<double> bound;
    double zoom;

    template <typename Camera>
    static Snapshot Of(Camera& c)
    {
        return {c.GetViewport(), c.GetViewRegion(), c.GetViewBound(), c.Zoom()};
    }
    bool operator==(const Snapshot& o) const
    {
        // The doubles go through Same because a camera may hold a region with NaN in it, and such
        // a snapshot must still equal itself.
        return viewport == o.viewport && Same(region, o.region) && Same(bound, o.bound) &&
               Same(zoom, o.zoom);
    }
};

// What a camera call may change.
enum class Effect {
    Free,          // setters: checked case by case
    RegionChange,  // a refused change leaves everything; an accepted one a valid region
    None           // queries and rotation: nothing changes
};

class CameraWorld
{
public:
    explicit CameraWorld(FuzzedDataProvider& in) : m_In(in) {}

    void Step()
    {
        // 0 and 1 drive one library camera with the other as the target of assignment, as 1 -
        // which swaps them. 2 drives the base camera; its partner only ever receives copies.
        const int which = m_In.ConsumeIntegralInRange<int>(0, 2);
        if (which == 2) {
            Drive(m_Base, m_BaseOther);
        } else {
            Drive(m_Library[which], m_Library[1 - which]);
        }
    }

private:
    double Real()
    {
        // Sixteen values, matching the index range 0 to 15 below. 1e9 and 1e-9 are the zoom limits
        // that Drive checks.
        static const double special[] = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         0.5,
                                         1e-300,
                                         4.9e-324,
                                         1e300,
                                         DBL_MAX,
                                         -DBL_MAX,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         1e9,
                                         1e-9,
                                         3.0};
        switch (m_In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return special[m_In.ConsumeIntegralInRange<int>(0, 15)];
        case 1:
            return m_In.ConsumeFloatingPoint<double>();
        default:
            // Half of the choices land here: multiples of 1/8 from -125 to 125, which a double
            // holds exactly.
            return static_cast<double>(m_In.ConsumeIntegralInRange<int>(-1000, 1000)) / 8.0;
        }
    }

    int Pixel()
    {
        switch (m_In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            // The extremes make a width computed in int overflow, so code that uses these values
            // has to widen them first.
            return m_In.ConsumeBool() ? INT_MAX : INT_MIN;
        case 1:
            return m_In.ConsumeIntegral<int>();
        default:
            return m_In.ConsumeIntegralInRange<int>(-50, 2000);
        }
    }

    template <typename Camera>
    void Drive(Camera& cam, Camera& other)
    {
        // Taken before the call so that the checks after the switch can tell what changed. Each
        // case sets `effect` to choose among those checks; cases left at Free do their own.
        const Snapshot before = Snapshot::Of(cam);
        bool ok = false;
        Effect effect = Effect::Free;
        // Values 19 to 24 have no case of their own and reach Covers through the default.
        switch (m_In.ConsumeIntegralInRange<int>(0, 24)) {
        case 0: {
            const VrRegion2D<int> v(Pixel(), Pixel(), Pixel(), Pixel());
            switch (m_In.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: ok = cam.SetViewport(v); break;
            case 1: {
                VrPoint2D<int> p2(v.xMax, v.yMax);
                ok = cam.SetViewport(VrPoint2D<int>(v.xMin, v.yMin), p2);
                break;
            }
            default: ok = cam.SetViewport(v.xMin, v.yMin, v.xMax, v.yMax); break;
            }
            Check(ok == v.IsValid(), "SetViewport is true exactly for a valid viewport");
            // Holds for a refused viewport too: false reports that it is invalid but does not keep
            // the old one. Later steps therefore also run with invalid viewports.
            Check(cam.GetViewport() == v, "the viewport is stored as given");
            break;
        }
        case 1: {
            const VrRegion2D<double> r(Real(), Real(), Real(), Real());
            switch (m_In.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: ok = cam.SetViewRegion(r); break;
            case 1: {
                VrPoint2D<double> p2(r.xMax, r.yMax);
                ok = cam.SetViewRegion(VrPoint2D<double>(r.xMin, r.yMin), p2);
                break;
            }
            default: ok = cam.SetViewRegion(r.xMin, r.yMin, r.xMax, r.yMax); break;
            }
            Check(ok == r.IsValid(), "SetViewRegion is true exactly for a valid region");
            Check(Same(cam.GetViewRegion(), r), "the view region is stored as given");
            break;
        }
        case 2: {
            const VrRegion2D<double> b(Real(), Real(), Real(), Real());
            bool expected = b.IsValid() && Finite(b);
            switch (m_In.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: ok = cam.SetViewBound(b); break;
            case 1: {
                VrPoint2D<double> p2(b.xMax, b.yMax);
                ok = cam.SetViewBound(VrPoint2D<double>(b.xMin, b.yMin), p2);
                break;
            }
            case 2: ok = cam.SetViewBound(b.xMin, b.yMin, b.xMax, b.yMax); break;
            default: {
                const double z0 = Real();
                const double z1 = Real();
                ok = cam.SetViewBound(b.xMin, b.yMin, z0, b.xMax, b.yMax, z1);
                // z0 <= z1 allows a flat range such as 1 to 1. The bound is expected to be refused
                // when z is reversed or not finite, even if x and y are fine.
                expected = expected && std::isfinite(z0) && std::isfinite(z1) && z0 <= z1;
                double g[6];
                cam.GetViewBound(g[0], g[1], g[2], g[3], g[4], g[5]);
                Check(Same(g[2], z0) && Same(g[5], z1), "the bound's z is stored as given");
                break;
            }
            }
            Check(ok == expected, "SetViewBound is true exactly for a finite valid bound");
            Check(Same(cam.GetViewBound(), b), "the bound is stored as given");
            // Effect::Free skips the general comparison after the switch, so the parts that must
            // stay are compared here.
            Check(Same(cam.GetViewRegion(), before.region) && Same(cam.Zoom(), before.zoom),
                  "the bound changes neither the view region nor the zoom");
            break;
        }
        case 3: ok = cam.ResizeViewRegion(Real(), Real()); effect = Effect::RegionChange; break;
        case 4: ok = cam.MoveViewRegion(Real(), Real()); effect = Effect::RegionChange; break;
        case 5: ok = cam.MoveViewRegion(VrPoint2D<double>(Real(), Real())); effect = Effect::RegionChange; break;
        case 6: ok = cam.ScaleViewRegion(Real()); effect = Effect::RegionChange; break;
        case 7: ok = cam.RestoreViewRegion(); effect = Effect::RegionChange; break;
        case 8: ok = cam.SetView(Pixel(), Pixel(), Pixel(), Pixel()); effect = Effect::RegionChange; break;
        case 9: ok = cam.MoveView(Pixel(), Pixel()); effect = Effect::RegionChange; break;
        case 10: {
            // Three separate calls, so a true result from one cannot keep the others from running.
            // The snapshot comparison after the switch then covers all three.
            const bool a = cam.RotateViewRegion(Real(), Real());
            const bool b = cam.RotateViewRegion(VrPoint2D<double>(Real(), Real()));
            const bool c = cam.RotateView(Pixel(), Pixel());
            Check(!a && !b && !c, "rotation is refused");
            effect = Effect::None;
            break;
        }
        case 11: {
            // 7 is a marker that float holds exactly: after a refusal both outputs must still
            // contain it.
            float pos = 7.0F;
            float size = 7.0F;
            if (m_In.ConsumeBool()) {
                ok = cam.GetHorizontalRatio(pos, size);
            } else {
                ok = cam.GetVerticalRatio(pos, size);
            }
            Check(ok || (pos == 7.0F && size == 7.0F), "a refused ratio leaves its outputs");
            effect = Effect::None;
            break;
        }
        case 12: {
            const float pos = static_cast<float>(Real());
            ok = m_In.ConsumeBool() ? cam.ScrollHorizontally(pos) : cam.ScrollVertically(pos);
            effect = Effect::RegionChange;
            break;
        }
        case 13:
            other = cam;
            Check(Snapshot::Of(other) == Snapshot::Of(cam), "assignment copies the whole camera");
            break;
        case 14: {
            Camera copy(cam);
            Check(Snapshot::Of(copy) == Snapshot::Of(cam), "a copy has the whole camera");
            const int px = Pixel();
            const int py = Pixel();
            double a[2];
            double b[2];
            // Converting with both cameras would show a difference in state that the snapshot does
            // not contain.
            copy.VCtoNC(px, py, a[0], a[1]);
            cam.VCtoNC(px, py, b[0], b[1]);
            Check(Same(a[0], b[0]) && Same(a[1], b[1]), "a copy converts the same way");
            break;
        }
        case 15:
        case 16:
            ConvertFromPixel(cam);
            effect = Effect::None;
            break;
        case 17:
        case 18:
            ConvertToPixel(cam);
            effect = Effect::None;
            break;
        default:
            Covers(cam);
            effect = Effect::None;
            break;
        }
        const double zoom = cam.Zoom();
        // Checked after every call, refused ones included. A NaN zoom fails too, since both
        // comparisons are then false.
        Check(zoom >= 1e-9 && zoom <= 1e9, "the zoom factor stays within its limits");
        if (effect == Effect::None || (effect == Effect::RegionChange && !ok)) {
            Check(Snapshot::Of(cam) == before, "a query or a refused change changes nothing");
        }
        // The region before the call may have been invalid or infinite, as SetViewRegion stores
        // what it is given. A change that starts from such a region must either be refused or end
        // in a finite valid one.
        if (effect == Effect::RegionChange && ok) {
            const VrRegion2D<double> r = cam.GetViewRegion();
            Check(r.IsValid() && Finite(r), "a region change stores a finite valid region");
            Check(Same(cam.GetViewBound(), before.bound) && cam.GetViewport() == before.viewport,
                  "a region change keeps the viewport and the bound");
        }
    }

    template <typename Camera>
    void ConvertFromPixel(Camera& cam)
    {
        const int px = Pixel();
        const int py = Pixel();
        double nx = 0.0;
        double ny = 0.0;
        VrPoint2D<double> nc;
        Check(cam.VCtoNC(px, py, nx, ny), "VCtoNC is always true");
        Check(cam.VCtoNC(VrPoint2D<int>(px, py), nc), "VCtoNC is always true");
        Check(Same(nc.x, nx) && Same(nc.y, ny), "both forms of VCtoNC agree");

        // Whole pixels survive the round trip where the numbers leave room for it.
        const VrRegion2D<int> v = cam.GetViewport();
        const VrRegion2D<double> r = cam.GetViewRegion();
        const double zoom = cam.Zoom();
        // The limits leave rounding far below a pixel: doubles near 1e6 lie about 1.2e-10 apart,
        // which at a zoom of 1e3 is about 1e-7 pixel.
        const bool moderate = zoom >= 1e-3 && zoom <= 1e3 && Moderate(r.xMin, 1e6) &&
                              Moderate(r.yMin, 1e6) && Moderate(r.xMax, 1e6) &&
                              Moderate(r.yMax, 1e6) && std::abs(v.xMin) <= 1000000 &&
                              std::abs(v.yMin) <= 1000000 && std::abs(v.xMax) <= 1000000 &&
                              std::abs(v.yMax) <= 1000000 && std::abs(px) <= 1000000 &&
                              std::abs(py) <= 1000000;
        if (moderate) {
            int bx = 0;
            int by = 0;
            cam.NCtoVC(nx, ny, bx, by);
            // One pixel of difference is accepted on each axis. The subtraction is done in long
            // long because a wildly wrong result could overflow int.
            Check(std::abs(static_cast<long long>(bx) - px) <= 1 &&
                      std::abs(static_cast<long long>(by) - py) <= 1,
                  "a whole pixel converted to normalised and back lands on itself");
        }
    }

    template <typename Camera>
    void ConvertToPixel(Camera& cam)
    {
        // Real may give NaN or an infinity; the conversion must still return true and both forms
        // must produce the same pixel.
        const double nx = Real();
        const double ny = Real();
        int px = 0;
        int py = 0;
        VrPoint2D<int> vc;
        Check(cam.NCtoVC(nx, ny, px, py), "NCtoVC is always true");
        Check(cam.NCtoVC(VrPoint2D<double>(nx, ny), vc), "NCtoVC is always true");
        Check(vc.x == px && vc.y == py, "both forms of NCtoVC agree");
    }

    // With a valid viewport and region and no limit reached, what the viewport shows covers
    // the view region, up to the pixel that the integer centre column may shift it by.
    template <typename Camera>
    void Covers(Camera& cam)
    {
        const VrRegion2D<int> v = cam.GetViewport();
        const VrRegion2D<double> r = cam.GetViewRegion();
        const double zoom = cam.Zoom();
        // Widened before subtracting: INT_MAX - INT_MIN is 4294967295, which does not fit in int.
        const double wv = static_cast<double>(v.xMax) - v.xMin;
        const double hv = static_cast<double>(v.yMax) - v.yMin;
        // The zoom range stops a factor of ten inside the limits of 1e-9 and 1e9, so a camera
        // whose zoom was clamped, and which may show less than its region, is left out.
        const bool usable = v.IsValid() && r.IsValid() && Finite(r) && wv <= 1e6 && hv <= 1e6 &&
                            Moderate(r.xMin, 1e6) && Moderate(r.xMax, 1e6) &&
                            Moderate(r.yMin, 1e6) && Moderate(r.yMax, 1e6) &&
                            r.GetWidth() >= 1e-3 && r.GetHeight() >= 1e-3 && zoom > 1e-8 &&
                            zoom < 1e8;
        if (!usable) {
            return;
        }
        const VrRegion2D<double> shown = cam.GetRevisedRegion();
        // One pixel in world units plus a rounding allowance. At zoom 2 with xMax 100 and yMax 50
        // it is 0.5 + 1e-9 * 151.
        const double slack = 1.0 / zoom + 1e-9 * (std::fabs(r.xMax) + std::fabs(r.yMax) + 1.0);
        // Only covering is required: when the viewport and the region differ in shape, more may be
        // shown along one axis.
        Check(shown.xMin <= r.xMin + slack && shown.xMax >= r.xMax - slack &&
                  shown.yMin <= r.yMin + slack && shown.yMax >= r.yMax - slack,
              "what the viewport shows covers the view region");
    }

    FuzzedDataProvider& m_In;
    LibraryCamera m_Library[2];
    BaseCamera m_Base;
    BaseCamera m_BaseOther;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Declared first so that it is destroyed last: the destructor of StateWorld still draws from
    // it.
    FuzzedDataProvider in(data, size);
    // Both worlds read from the one stream and are built anew for each input, so a run depends on
    // its bytes alone.
    StateWorld states(in);
    CameraWorld cameras(in);
    int steps = 0;
    // A step that runs out of bytes midway still finishes, on the provider's default values. The
    // limit bounds the time spent on long inputs.
    while (in.remaining_bytes() > 0 && steps < 2000) {
        if (in.ConsumeBool()) {
            states.Step();
        } else {
            cameras.Step();
        }
        ++steps;
    }
    // The final check that every state was deleted runs after this, as `states` goes out of scope.
    return 0;
}
