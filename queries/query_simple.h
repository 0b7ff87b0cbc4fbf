// The three simple query windows on the shared frame: by invoice code and number
// (w_vorel_fpdmcx), by issue date (w_vorel_kprqcx) and by issuer (w_vorel_kprcx). Each adds its
// inputs, its checks and its grid definition. Controls are members in creation order.
#pragma once

#include <string>
#include <vector>

#include "queries/query_frame.h"

namespace queries {

// "发票号码查询": a full 12-digit code, a full 8-digit number, both or neither.
class w_vorel_fpdmcx : public SimpleQueryWindow {
public:
    static constexpr const char* class_name_text = "w_vorel_fpdmcx";
    w_vorel_fpdmcx();

    rt::ui::Button cb_exit;
    rt::ui::StaticText st_watch;    // the colour legend
    rt::ui::StaticText st_explain;  // the vertical caption
    rt::DataWindow dw_show;
    rt::ui::Button cb_query;
    rt::ui::EditMask em_fphm;
    rt::ui::StaticText st_2;
    rt::ui::EditMask em_fpdm;
    rt::ui::StaticText st_1;

    void query() override;
};

// "开票日期查询": every invoice issued from the start day to the end day, both whole.
class w_vorel_kprqcx : public SimpleQueryWindow {
public:
    static constexpr const char* class_name_text = "w_vorel_kprqcx";
    w_vorel_kprqcx();

    rt::ui::StaticText st_3;        // the vertical caption
    rt::ui::Button cb_exit;
    rt::ui::StaticText st_explain;  // the colour legend
    rt::DataWindow dw_show;
    rt::ui::Button cb_query;
    rt::ui::EditMask em_zzrq;
    rt::ui::StaticText st_2;
    rt::ui::EditMask em_qsrq;
    rt::ui::StaticText st_1;

    void query() override;

protected:
    // The first of the current month to today.
    void defaults() override;
};

// "开票人查询": every invoice whose issuer name contains the typed text.
class w_vorel_kprcx : public SimpleQueryWindow {
public:
    static constexpr const char* class_name_text = "w_vorel_kprcx";
    w_vorel_kprcx();

    rt::ui::StaticText st_3;  // the vertical caption
    rt::ui::Button cb_exit;
    rt::ui::StaticText st_2;  // the colour legend
    rt::DataWindow dw_show;
    rt::ui::Button cb_query;
    rt::ui::SingleLineEdit sle_kpr;
    rt::ui::StaticText st_1;

    void query() override;
};

// The grid definitions of the three windows.
rt::dw::Definition d_vorel_fpdmcx();
rt::dw::Definition d_vorel_kprqcx();
rt::dw::Definition d_vorel_kprcx();

}  // namespace queries
