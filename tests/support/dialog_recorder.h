#pragma once

// Answers every modern dialog (accepting it) while it lives, and lists what they said.

#include "app/ui/dialogs/modern_dialog.h"

#include <QStringList>

// Alerts are closed at once, so a test that provokes one goes on; messages() are their texts in order.
struct DialogRecorder {
    DialogRecorder()
    {
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
    }
    ~DialogRecorder() { ModernDialog::set_test_responder({}); }
    QStringList messages() const
    {
        QStringList result;
        for (const DialogRequest &r : ModernDialog::test_shown())
            result << r.message;
        return result;
    }
};

