// A window with a stand-in for the controller: the game font, the game's view colour, and
// a record of the scene-change requests it receives.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/Records.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"
#include "views/Layout.h"

namespace vt {

using testing_seams::DrawOp;

class Controller : public BView {
public:
    Controller() : BView(game_frame(), "controller", B_FOLLOW_NONE, B_WILL_DRAW) {
        SetFontSize(point_size(this, 18));
    }
    void AttachedToWindow() override { SetViewColor(make_color(0, 64, 0)); }
    void MessageReceived(BMessage* m) override {
        if (m->what != kMsgChangeScene) {
            BView::MessageReceived(m);
            return;
        }
        int32 scene = -1;
        EXPECT_EQ(m->FindInt32(kSceneField, &scene), B_OK);
        EXPECT_EQ(m->CountNames(), 1) << "the request carries only its scene";
        scenes.push_back(scene);
    }
    std::vector<int32> scenes;
};

class Screen {
public:
    Screen() {
        win = new BWindow(BRect(0, 0, 764, 308), "views", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        ctl = new Controller();
        win->AddChild(ctl);
        testing_seams::DrainMessages(win);
    }
    ~Screen() { win->Quit(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Adds the view to the controller and lets it draw once.
    template <class V> V* Add(V* view, bool pulse = false) {
        ctl->AddChild(view);
        if (pulse)
            view->SetFlags(view->Flags() | B_PULSE_NEEDED);
        testing_seams::DrainMessages(win);
        return view;
    }
    void Pulse(int times = 1) {
        for (int i = 0; i < times; ++i)
            testing_seams::DeliverPulse(win);
    }
    // A full redraw of the view, as the window does after an Invalidate().
    void Redraw(BView* view) {
        view->Invalidate();
        testing_seams::DrainMessages(win);
    }

    BWindow* win;
    Controller* ctl;
};

inline std::vector<DrawOp> texts(BView* view) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : testing_seams::DrawLog(view))
        if (op.kind == DrawOp::Text)
            out.push_back(op);
    return out;
}

// Pulses the view: each character a pulse draws was prepared before it, with the same text,
// place and colour (a glyph rasterised at another fraction of a pixel would be rasterised
// again when drawn), but for `unprepared` of them. Returns the texts drawn.
inline std::vector<DrawOp> expect_drawn_where_prepared(Screen& s, BView* v, int pulses,
                                                       int unprepared) {
    size_t drawn = texts(v).size();
    int missed = 0;
    for (int k = 0; k < pulses; ++k) {
        const std::vector<DrawOp> prepared = testing_seams::PreparedLog(v);
        s.Pulse();
        const std::vector<DrawOp> now = texts(v);
        for (size_t i = drawn; i < now.size(); ++i) {
            const DrawOp& d = now[i];
            if (std::none_of(prepared.begin(), prepared.end(), [&](const DrawOp& p) {
                    return p.text == d.text && p.a == d.a && p.color == d.color;
                }))
                ++missed;
        }
        drawn = now.size();
    }
    EXPECT_EQ(missed, unprepared);
    return texts(v);
}

inline float ascent(BView* view) {
    font_height h;
    view->GetFontHeight(&h);
    return h.ascent;
}

} // namespace vt
