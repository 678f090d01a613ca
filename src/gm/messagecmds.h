#pragma once
// Staff messages: to one connection, to everybody, to staff only; where
// board posts go; and the raw-packet tool.
#include <cstdint>

// The longest file SEND reads in its file mode.
constexpr uint32_t kSendFileMax = 130048;

void command_tell(int32_t slot);
void command_sysm(int32_t slot);
void command_gy(int32_t slot);
void command_post(int32_t slot);
void command_gpost(int32_t slot);
void command_rpost(int32_t slot);
void command_lpost(int32_t slot);
void command_send(int32_t slot);
