LOGFILE 
Command GRID 0  
Text 1 1 
%SMD-TOP 
Command MASK
Opcode 81 1 
Opcode 82 0 
Opcode 183 0 
Command ZIRK 
Command COMP 
B1 1000 2000 
B1 -150 75 
%SMD-BOTTOM 
Command MASK
Opcode 81 0 
Opcode 82 1 
Opcode 183 0 
Command ZIRK 
Command COMP 
B1 -0 500 
B1 -2500 -1200 
Command GRID 0  
Text 25 25 
