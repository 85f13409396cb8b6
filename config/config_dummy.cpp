namespace Module2 {}
