#pragma once

#include <QLoggingCategory>

// The mail service's log ("tovira.mail").
Q_DECLARE_LOGGING_CATEGORY(lcMail)
