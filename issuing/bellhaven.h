// bellhaven: registers this library's windows and data-window definitions by name.
#pragma once

extern "C" void bellhaven_register();
