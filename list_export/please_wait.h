// The host's please-wait window w_public_show around a long step: opened when the object is
// made, closed when it goes (also when the step leaves early). Without that window class (a
// host that does not offer it) nothing is shown.
#pragma once

namespace rt::ui {
class Window;
}

namespace list_export {

class PleaseWait {
public:
    PleaseWait();
    ~PleaseWait();
    PleaseWait(const PleaseWait&) = delete;
    PleaseWait& operator=(const PleaseWait&) = delete;

    // Closes the window now (the destructor then does nothing).
    void close();

private:
    rt::ui::Window* m_window = nullptr;
};

}  // namespace list_export
